// The pet page's notices: update progress and offer, dismissed versions, the
// click-through lock notes and the game elevation hint, with their timings on a
// fake page clock.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  PetPageHarness, STORED_SETTINGS, calls, emit, flush, waitForCall,
} from './petpage_support.mjs';

const h = new PetPageHarness();
before(() => h.start());
after(() => h.stop());

const INFO = {
  currentVersion: '5.1.3', latestVersion: '5.2.0', hasUpdate: true, releaseUrl: 'https://example.org/rel/5.2.0',
  assetName: 'Mewrix-5.2.0.exe', downloadUrl: 'https://example.org/dl/5.2.0', sha256: 'ab', size: 10,
  installKind: 'installer', notesSummary: '',
};

async function toast(page) {
  return page.evaluate(() => {
    const t = document.getElementById('update-toast');
    const vis = (id) => !document.getElementById(id).classList.contains('hidden');
    return {
      shown: !t.classList.contains('hidden'),
      text: document.getElementById('update-toast-text').textContent,
      install: vis('btn-toast-install'), unlock: vis('btn-toast-unlock'), admin: vis('btn-toast-admin'), open: vis('btn-toast-open'),
      hint: document.getElementById('update-hint').textContent,
      hintClass: document.getElementById('update-hint').className,
    };
  });
}

test('up to date hides after 2.6 s and gives way to a known offer', async () => {
  const page = await h.open({ clock: true, replies: { get_cached_update_info: INFO } });
  // The cached offer shows at start-up.
  let t = await toast(page);
  assert.deepEqual([t.shown, t.text, t.install, t.open], [true, '✨ 发现新版本 v5.2.0', true, false]);
  assert.equal(t.hint, '⬆ v5.2.0');
  assert.match(t.hintClass, /update-ready/);

  await emit(page, 'mewrix-update-status', { stage: 'up_to_date', message: '', info: null });
  t = await toast(page);
  assert.equal(t.text, '✓ 已是最新版本 v5.1.3');
  await page.clock.runFor(2500);
  assert.equal((await toast(page)).text, '✓ 已是最新版本 v5.1.3');
  await page.clock.runFor(200);
  t = await toast(page);
  assert.deepEqual([t.shown, t.text], [true, '✨ 发现新版本 v5.2.0'], 'the offer comes back');
  const banner = (await calls(page, 'set_update_banner_open')).map((c) => c.args.open);
  assert.deepEqual(banner, [true, true, true]);
  await page.context().close();
});

test('a browser hand-off shows where the update went, not that there is none', async () => {
  const page = await h.open({ clock: true, replies: { get_cached_update_info: INFO } });
  await emit(page, 'mewrix-update-status', { stage: 'up_to_date', message: '已在浏览器打开 v5.2.0 下载页', info: INFO });
  const t = await toast(page);
  assert.deepEqual([t.shown, t.text, t.hint], [true, '✓ 已在浏览器打开 v5.2.0 下载页', '⬆ v5.2.0']);
  await page.context().close();
});

test('closing the offer remembers the version; background checks stay quiet, a user check offers again', async () => {
  const page = await h.open({ clock: true, replies: { get_cached_update_info: INFO, check_for_update: INFO } });
  await page.click('#btn-toast-close');
  assert.equal((await toast(page)).shown, false);
  assert.equal(await page.evaluate(() => localStorage.getItem('mewrix_dismissed_update_version')), '5.2.0');
  assert.deepEqual((await calls(page, 'set_update_banner_open')).at(-1).args, { open: false });

  await emit(page, 'mewrix-update-status', { stage: 'available', message: 'x', info: INFO });
  const t = await toast(page);
  assert.deepEqual([t.shown, t.hint], [false, '⬆ v5.2.0']);

  // With a download known, the menu's check installs at once.
  await page.evaluate(() => document.getElementById('context-menu').classList.remove('hidden'));
  await page.click('[data-action="check-update"]');
  await waitForCall(page, 'install_update');
  assert.deepEqual((await calls(page, 'install_update'))[0].args.info, INFO);
  assert.equal((await toast(page)).text, '⏳ 正在下载 v5.2.0...');
  assert.equal((await calls(page, 'check_for_update')).length, 0);
  await page.context().close();
});

test('a user check without a download offers the release page; stored dismissals are read trimmed', async () => {
  const noDownload = { ...INFO, downloadUrl: null };
  const page = await h.open({
    clock: true,
    storage: { mewrix_dismissed_update_version: '  5.2.0 ' },
    replies: { get_cached_update_info: noDownload, check_for_update: noDownload },
  });
  assert.equal((await toast(page)).shown, false, 'the dismissed version is not offered at start-up');
  await page.evaluate(() => document.getElementById('context-menu').classList.remove('hidden'));
  await page.click('[data-action="check-update"]');
  await waitForCall(page, 'check_for_update');
  await flush(page);
  const t = await toast(page);
  assert.deepEqual([t.shown, t.text, t.install, t.open], [true, '✨ 发现新版本 v5.2.0', false, true]);
  await page.click('#btn-toast-open');
  await waitForCall(page, 'open_release_page');
  assert.deepEqual((await calls(page, 'open_release_page'))[0].args, { url: 'https://example.org/rel/5.2.0' });
  await page.context().close();
});

test('progress, errors and failed installs', async () => {
  const page = await h.open({
    clock: true,
    replies: { get_cached_update_info: INFO, install_update: { __error: 'SHA-256 mismatch' } },
  });
  await emit(page, 'mewrix-update-status', { stage: 'checking', message: '', info: null });
  let t = await toast(page);
  assert.deepEqual([t.text, t.hint], ['🔍 正在检查新版本...', '检测中...']);
  await emit(page, 'mewrix-update-status', { stage: 'downloading', message: '下载 40%', info: null });
  t = await toast(page);
  assert.deepEqual([t.text, t.hint], ['⏳ 下载 40%', '检测中...']);
  await emit(page, 'mewrix-update-status', { stage: 'error', message: '网络错误 (12029)', info: null });
  t = await toast(page);
  assert.deepEqual([t.text, t.open, t.hint], ['⚠ 网络错误 (12029)', true, '⚠']);
  assert.match(t.hintClass, /update-error/);
  await page.clock.runFor(5300);
  assert.equal((await toast(page)).text, '✨ 发现新版本 v5.2.0', 'the error gives way to the offer');

  await page.click('#btn-toast-install');
  await waitForCall(page, 'install_update');
  await flush(page);
  t = await toast(page);
  assert.deepEqual([t.text, t.open, t.hint], ['⚠ SHA-256 mismatch', true, '更新失败']);
  await page.clock.runFor(6600);
  assert.equal((await toast(page)).text, '✨ 发现新版本 v5.2.0');
  await page.context().close();
});

test('click-through lock notes follow changes of the lock only', async () => {
  const page = await h.open({ clock: true });
  await emit(page, 'mewrix-settings', { ...STORED_SETTINGS, scale: 1.1 });
  assert.equal((await toast(page)).shown, false, 'no change of the lock, no note');
  await emit(page, 'mewrix-settings', { ...STORED_SETTINGS, clickThroughLocked: true });
  let t = await toast(page);
  assert.deepEqual([t.shown, t.text, t.unlock], [true, '🔒 穿透已锁定 · 按住 Alt 或点右侧解锁', true]);
  await page.clock.runFor(4300);
  assert.equal((await toast(page)).shown, false);
  await emit(page, 'mewrix-settings', { ...STORED_SETTINGS, clickThroughLocked: true, language: 'en-US' });
  assert.equal((await toast(page)).shown, false);
  await emit(page, 'mewrix-settings', { ...STORED_SETTINGS, clickThroughLocked: false, language: 'en-US' });
  t = await toast(page);
  assert.deepEqual([t.text, t.unlock], ['🔓 Click-through unlocked · pet away', false]);
  await page.clock.runFor(2300);
  assert.equal((await toast(page)).shown, false);

  // The unlock button writes the lock off.
  await emit(page, 'mewrix-settings', { ...STORED_SETTINGS, clickThroughLocked: true });
  await page.click('#btn-toast-unlock');
  await waitForCall(page, 'update_settings');
  assert.equal((await calls(page, 'update_settings'))[0].args.patch.clickThroughLocked, false);
  await page.context().close();
});

test('at start a click-through lock is recalled unless the pet is hidden for streaming', async () => {
  const cases = [
    [{}, true],
    [{ obsEnabled: true, obsHidePet: true }, false],
    [{ liveCaptureEnabled: true, liveHidePet: true }, false],
    // A hide-pet flag counts only while its feature is on.
    [{ obsHidePet: true, liveHidePet: true }, true],
  ];
  for (const [hide, shown] of cases) {
    const stored = { ...STORED_SETTINGS, clickThroughLocked: true, ...hide };
    const page = await h.open({ clock: true, replies: { get_settings: stored } });
    const t = await toast(page);
    assert.deepEqual([t.shown, t.unlock], [shown, shown], JSON.stringify(hide));
    if (shown) assert.equal(t.text, '🔒 穿透已锁定 · 按住 Alt 或点右侧解锁');
    await page.context().close();
  }
});

test('narrow pages use the short texts', async () => {
  const page = await h.open({ viewport: { width: 240, height: 300 }, replies: { get_cached_update_info: INFO, get_settings: { ...STORED_SETTINGS } } });
  assert.equal((await toast(page)).text, '⬆ v5.2.0');
  await emit(page, 'mewrix-settings', { ...STORED_SETTINGS, clickThroughLocked: true });
  assert.equal((await toast(page)).text, '🔒');
  await page.setViewportSize({ width: 420, height: 440 });
  await page.context().close();
});

test('the game elevation hint: Windows only, once per page life, never again after closing it', async () => {
  const game = { active: true, gameName: 'Game.exe', needsAdmin: true };
  const page = await h.open({ clock: true, platform: 'Win32' });
  await emit(page, 'mewrix-game-active', { ...game, needsAdmin: false });
  assert.equal((await toast(page)).shown, false);
  await emit(page, 'mewrix-game-active', game);
  let t = await toast(page);
  assert.deepEqual([t.shown, t.text, t.admin], [true, '🛡️ 游戏以管理员运行 · 重启为管理员才能感应键鼠', true]);
  await page.clock.runFor(14100);
  assert.equal((await toast(page)).shown, false);
  await emit(page, 'mewrix-game-active', game);
  assert.equal((await toast(page)).shown, false, 'once per page life');
  await page.context().close();

  const page2 = await h.open({ clock: true, platform: 'Win32' });
  await emit(page2, 'mewrix-game-active', game);
  await page2.click('#btn-toast-admin');
  await waitForCall(page2, 'restart_as_admin');
  await page2.context().close();

  const page3 = await h.open({ platform: 'Win32' });
  await emit(page3, 'mewrix-game-active', game);
  await page3.click('#btn-toast-close');
  assert.equal(await page3.evaluate(() => localStorage.getItem('mewrix_admin_game_hint_dismissed')), '1');
  await page3.reload();
  await waitForCall(page3, 'get_cached_update_info');
  await emit(page3, 'mewrix-game-active', game);
  assert.equal((await toast(page3)).shown, false, 'dismissed for good');
  await page3.context().close();

  const linux = await h.open({ platform: 'Linux x86_64' });
  await emit(linux, 'mewrix-game-active', game);
  assert.equal((await toast(linux)).shown, false);
  await linux.context().close();
});

// Messages the native side keeps for the user (a failed save after a tray
// action, a settings file kept aside): those waiting at start are shown once,
// and a nudge brings each later one.
test('native notices: waiting ones at start, then each one a nudge brings', async () => {
  const page = await h.open({ replies: { take_notices: { __seq: [['settings.json 无法读取（x），原文件已另存为 /c/settings.json.broken-1'], []] } } });
  await waitForCall(page, 'take_notices');
  assert.deepEqual(await toast(page).then((t) => [t.shown, t.text]),
    [true, '⚠ settings.json 无法读取（x），原文件已另存为 /c/settings.json.broken-1']);
  await page.evaluate(() => { window.__bridge.replies.take_notices = ['保存设置失败: rename: No space left on device (os error 28)']; });
  await emit(page, 'mewrix-notice', null);
  await flush(page);
  assert.equal((await toast(page)).text, '⚠ 保存设置失败: rename: No space left on device (os error 28)');
  await page.context().close();
});

// Whether the toast's whole text is readable: every line box of the text lies
// inside the toast and the page, and no line is cut or ellipsised.
async function toastFits(page) {
  return page.evaluate(() => {
    const t = document.getElementById('update-toast');
    const text = document.getElementById('update-toast-text');
    const range = document.createRange();
    range.selectNodeContents(text);
    const box = t.getBoundingClientRect();
    const lines = [...range.getClientRects()];
    const inside = (r, o) => r.left >= o.left - 0.5 && r.right <= o.right + 0.5 && r.top >= o.top - 0.5 && r.bottom <= o.bottom + 0.5;
    const page = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
    const textBox = text.getBoundingClientRect();
    return {
      text: text.textContent,
      ok: lines.length > 0 && lines.every((r) => inside(r, box) && inside(r, page) && inside(r, textBox))
        && text.scrollWidth <= text.clientWidth + 1 && text.scrollHeight <= text.clientHeight + 1,
    };
  });
}

test('a toast\'s whole text is readable at every size of the pet window', async () => {
  // The 65-key pet's window from the slider's least scale (the window's floor) to
  // its largest, and the widest layout at the least scale.
  const sizes = [[100, 100], [168, 176], [252, 264], [336, 352], [420, 440], [630, 660], [300, 120]];
  for (const [width, height] of sizes) {
    const page = await h.open({ clock: true, viewport: { width, height } });
    await emit(page, 'mewrix-settings', { ...STORED_SETTINGS, clickThroughLocked: true, language: 'en-US' });
    let fit = await toastFits(page);
    assert.ok(fit.ok, `${width}x${height}: the lock note "${fit.text}" is cut`);
    await emit(page, 'mewrix-update-status', {
      stage: 'error', message: '下载失败：连接服务器超时，请检查网络后重试 (12002)', info: null,
    });
    fit = await toastFits(page);
    assert.ok(fit.text.includes('(12002)'));
    assert.ok(fit.ok, `${width}x${height}: the failure "${fit.text}" is cut`);
    await page.context().close();
  }
});
