// The in-page menu: every control and what it writes or invokes, the sliders,
// the copy hints, and the texts in each language.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  PetPageHarness, STORED_SETTINGS, calls, engineCalls, flush, waitFor, waitForCall,
} from './petpage_support.mjs';

const h = new PetPageHarness();
before(() => h.start());
after(() => h.stop());

async function openInPage(page) {
  await page.evaluate(() => { window.__bridge.replies.open_context_menu = { menuWindow: false }; });
  await page.keyboard.press('Escape');
  await page.evaluate(() => { window.__bridge.calls.length = 0; });
  await page.mouse.click(20, 20, { button: 'right' });
  await waitForCall(page, 'set_menu_open');
  await page.evaluate(() => { window.__bridge.calls.length = 0; });
}

const menuHidden = (page) => page.evaluate(() => document.getElementById('context-menu').classList.contains('hidden'));

test('each control writes one setting; some close the menu', async () => {
  const page = await h.open({ replies: { get_settings: { ...STORED_SETTINGS, privacyPasswordGuard: false } } });
  const cases = [
    ['[data-fpscap="30"]', { fpsCap: 30 }, false],
    ['[data-fpscap="0"]', { fpsCap: 0 }, false],
    ['[data-lang="ja-JP"]', { language: 'ja-JP' }, false],
    ['[data-lang="auto"]', { language: 'auto' }, false],
    ['[data-headphonemode="auto"]', { headphoneMode: 'auto' }, false],
    ['[data-rendermode="2d"]', { renderMode: '2d' }, false],
    ['[data-kblayout="108"]', { keyboardLayout: '108' }, true],
    ['[data-kborient="viewer"]', { keyboardOrientation: 'viewer' }, true],
    ['[data-tailmode="edge"]', { tailKeyMode: 'edge' }, false],
    ['[data-breed="ragdoll"]', { catBreed: 'ragdoll' }, true],
    ['[data-action="toggle-privacy"]', { privacyPasswordGuard: true }, false],
    ['[data-action="toggle-privacy"]', { privacyPasswordGuard: false }, false],
    ['[data-action="toggle-bubbles"]', { showKeyBubbles: false }, false],
    ['[data-action="toggle-sound"]', { soundEnabled: false }, false],
    ['[data-action="toggle-typing-sound"]', { typingSoundEnabled: true }, false],
    ['[data-action="toggle-top"]', { alwaysOnTop: false }, false],
    ['[data-action="toggle-autostart"]', { autostart: true }, false],
    ['[data-action="toggle-mcp"]', { mcpEnabled: false }, false],
    ['[data-action="toggle-lock"]', { clickThroughLocked: true }, true],
  ];
  // The collar row shows in 3D only.
  await openInPage(page);
  await page.click('[data-rendermode="3d"]');
  await waitForCall(page, 'update_settings');
  await page.evaluate(() => { window.__bridge.calls.length = 0; });
  await page.click('[data-collar="pink"]');
  await waitForCall(page, 'update_settings');
  assert.equal((await calls(page, 'update_settings'))[0].args.patch.collarColor, 'pink');
  assert.equal(await menuHidden(page), false);
  for (const [sel, want, closes] of cases) {
    await openInPage(page);
    await page.click(sel);
    await waitForCall(page, 'update_settings');
    await flush(page);
    const [write] = await calls(page, 'update_settings');
    const [key] = Object.keys(want);
    assert.equal(write.args.patch[key], want[key], sel);
    assert.equal(await menuHidden(page), closes, `${sel} closes: ${closes}`);
  }
  await page.context().close();
});

test('actions: copy hints, shortcut, admin restart, tail picker, reset, update check, quit', async () => {
  const page = await h.open({
    clock: true,
    replies: {
      get_mcp_config: '{"mcpServers":{}}', get_agent_hooks_config: 'hooks text', create_desktop_shortcut: '/x/Mewrix.lnk',
      check_for_update: { ...{ currentVersion: '5.1.3', latestVersion: '5.1.3', hasUpdate: false } },
    },
  });
  await openInPage(page);
  await page.click('#btn-copy-mcp');
  await waitFor(page, () => document.getElementById('mcp-copy-hint').classList.contains('copied'), null, 'copied');
  const hint = () => page.evaluate(() => {
    const e = document.getElementById('mcp-copy-hint');
    return [e.textContent, e.classList.contains('copied')];
  });
  assert.deepEqual(await hint(), ['已复制 ✓', true]);
  // The text goes to the system clipboard through the program's shell.
  assert.deepEqual((await calls(page, 'write_clipboard')).map((c) => c.args), [{ text: '{"mcpServers":{}}' }]);
  await page.clock.runFor(1900);
  assert.deepEqual(await hint(), ['AI 捏猫', false]);

  await page.click('#btn-copy-hooks');
  await waitFor(page, () => document.getElementById('hooks-copy-hint').classList.contains('copied'), null, 'copied');
  assert.deepEqual((await calls(page, 'write_clipboard')).map((c) => c.args.text), ['{"mcpServers":{}}', 'hooks text']);

  await page.click('#btn-desktop-shortcut');
  await waitForCall(page, 'create_desktop_shortcut');
  await flush(page);
  assert.equal(await page.textContent('#shortcut-hint'), '已创建 ✓');
  await page.clock.runFor(1900);
  assert.equal(await page.textContent('#shortcut-hint'), 'Mewrix');
  // A shortcut that could not be made says so on its hint.
  await page.evaluate(() => { window.__bridge.replies.create_desktop_shortcut = { __error: 'no desktop folder' }; });
  await page.click('#btn-desktop-shortcut');
  await waitFor(page, () => document.getElementById('shortcut-hint').textContent === '✕', null, 'the cross');
  await page.clock.runFor(1900);
  assert.equal(await page.textContent('#shortcut-hint'), 'Mewrix');

  // The admin row shows when supported and restarts once clicked.
  assert.equal(await page.isVisible('#btn-restart-admin'), true);
  await page.click('#btn-restart-admin');
  await waitForCall(page, 'restart_as_admin');
  assert.equal(await menuHidden(page), true);

  await openInPage(page);
  await page.click('[data-action="reset-pos"]');
  await waitForCall(page, 'reset_position');
  await waitForCall(page, 'close_context_menu');
  const order = (await calls(page)).map((c) => c.cmd);
  assert.ok(order.indexOf('reset_position') < order.lastIndexOf('close_context_menu'));

  await openInPage(page);
  await page.click('#btn-check-update');
  await waitForCall(page, 'check_for_update');
  await flush(page);
  assert.equal(await page.textContent('#update-toast-text'), '✓ 已是最新版本 v5.1.3');

  await openInPage(page);
  await page.click('#btn-open-tail-picker');
  await waitForCall(page, 'get_settings');
  await flush(page);
  assert.equal(await page.isVisible('#tail-picker-bar'), true);
  await page.click('#btn-tail-cancel');

  await openInPage(page);
  await page.click('[data-action="quit"]');
  await waitForCall(page, 'quit_app');
  await page.context().close();
});

test('a clipboard the shell cannot write keeps the copy hint and logs the failure', async () => {
  const page = await h.open({
    replies: { get_mcp_config: '{"mcpServers":{}}', write_clipboard: { __error: 'this shell has no clipboard' } },
  });
  await openInPage(page);
  await page.click('#btn-copy-mcp');
  await waitFor(page, () => window.__consoleWarnings.some((w) => w.startsWith('Failed to copy MCP config:')), null,
    'the failure logged');
  assert.deepEqual(await page.evaluate(() => {
    const e = document.getElementById('mcp-copy-hint');
    return [e.textContent, e.classList.contains('copied')];
  }), ['AI 捏猫', false]);
  await page.context().close();
});

test('elevated: the admin row reads ready and is disabled', async () => {
  const page = await h.open({ replies: { get_admin_status: { supported: true, elevated: true } } });
  assert.equal(await page.textContent('#admin-restart-label'), '✓ 已以管理员身份运行');
  assert.equal(await page.evaluate(() => document.getElementById('btn-restart-admin').disabled), true);
  const unsupported = await h.open({ replies: { get_admin_status: { __error: 'no' } } });
  assert.equal(await unsupported.evaluate(() => document.getElementById('btn-restart-admin').classList.contains('hidden')), true);
  await page.context().close();
  await unsupported.context().close();
});

test('sliders preview in the page and write on release; value buttons reset to 100 %', async () => {
  const page = await h.open();
  await openInPage(page);
  const setSlider = (id, value, events) => page.evaluate(([i, v, evs]) => {
    const s = document.getElementById(i);
    s.value = String(v);
    for (const e of evs) s.dispatchEvent(new Event(e, { bubbles: true }));
  }, [id, value, events]);

  await setSlider('scale-slider', 135, ['pointerdown', 'input']);
  assert.deepEqual((await engineCalls(page, 0, 'setRenderScale')).at(-1), ['setRenderScale', 1.35]);
  assert.equal(await page.textContent('#scale-value'), '135%');
  assert.equal(await page.evaluate(() => document.getElementById('scale-slider').style.getPropertyValue('--pct')), '88.5%');
  assert.equal((await calls(page, 'update_settings')).length, 0, 'no write while dragging');
  await setSlider('scale-slider', 135, ['change', 'pointerup']);
  await waitForCall(page, 'update_settings');
  assert.equal((await calls(page, 'update_settings'))[0].args.patch.scale, 1.35);

  await setSlider('opacity-slider', 40, ['pointerdown', 'input']);
  assert.deepEqual((await calls(page, 'preview_opacity')).at(-1).args, { opacity: 0.4 });
  assert.equal(await page.evaluate(() => Number(document.getElementById('pet-canvas').style.opacity)), 0.4);
  await setSlider('opacity-slider', 40, ['change']);
  await waitForCall(page, 'update_settings', 2);
  assert.equal((await calls(page, 'update_settings'))[1].args.patch.opacity, 0.4);

  await page.click('#opacity-value');
  await waitForCall(page, 'update_settings', 3);
  assert.equal((await calls(page, 'update_settings'))[2].args.patch.opacity, 1);
  assert.deepEqual((await calls(page, 'preview_opacity')).at(-1).args, { opacity: 1 });
  await page.click('#scale-value');
  await waitForCall(page, 'update_settings', 4);
  assert.equal((await calls(page, 'update_settings'))[3].args.patch.scale, 1);
  assert.equal(await menuHidden(page), false, 'value buttons keep the menu open');
  await page.context().close();
});

test('texts follow the language; the lock row names the platform key', async () => {
  const expect = {
    'en-US': ['Click-Through Lock (Hold Alt)', 'Close', 'Quit Mewrix', '🐈‍⬛ Mewrix Black Cat'],
    'ja-JP': ['クリック透過ロック（Alt で解除）', '閉じる', 'Mewrix を終了', '🐈‍⬛ Mewrix 黒猫'],
    'ko-KR': ['클릭 통과 잠금 (Alt로 해제)', '닫기', 'Mewrix 종료', '🐈‍⬛ Mewrix 검은 고양이'],
    'zh-TW': ['鎖定滑鼠穿透（Alt 解鎖）', '關閉', '結束 Mewrix', '🐈‍⬛ Mewrix 經典米瑞克'],
    'zh-CN': ['锁定鼠标穿透（Alt 解锁）', '关闭', '退出 Mewrix', '🐈‍⬛ Mewrix 经典米瑞克'],
  };
  for (const [lang, [lock, close, quit, header]] of Object.entries(expect)) {
    const page = await h.open({ platform: 'Win32', replies: { get_settings: { ...STORED_SETTINGS, language: lang } } });
    const got = await page.evaluate(() => [
      document.querySelector('[data-action="toggle-lock"] span').textContent,
      document.getElementById('btn-toast-close').title,
      document.querySelector('[data-action="quit"] span').textContent,
      document.getElementById('menu-header').textContent,
      document.documentElement.lang,
    ]);
    assert.deepEqual(got, [lock, close, quit, header, lang], lang);
    await page.context().close();
  }
  const mac = await h.open({ platform: 'MacIntel', replies: { get_settings: { ...STORED_SETTINGS, language: 'en-US' } } });
  assert.equal(await mac.textContent('[data-action="toggle-lock"] span'), 'Click-Through Lock (Hold Option)');
  await mac.context().close();

  // "auto" follows the native resolution; without it, the browser's language.
  const auto = await h.open({ languages: ['zh-HK'], replies: { get_settings: { ...STORED_SETTINGS, language: 'auto' }, get_resolved_locale: { __error: 'x' } } });
  assert.equal(await auto.evaluate(() => document.documentElement.lang), 'zh-TW');
  await auto.context().close();
  const resolved = await h.open({ languages: ['zh-HK'], replies: { get_settings: { ...STORED_SETTINGS, language: 'auto' }, get_resolved_locale: 'ko-KR' } });
  assert.equal(await resolved.evaluate(() => document.documentElement.lang), 'ko-KR');
  await resolved.context().close();
});
