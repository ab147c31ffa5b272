// The menu window's page against the host bridge: tabs, every control writing
// the whole record, live previews, copy buttons, the update card, reloading on
// each opening, and the texts in all five languages.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  PetPageHarness, STORED_SETTINGS, calls, emit, flush, settle, waitFor, waitForCall,
} from './petpage_support.mjs';

const ROOT = process.env.MEWRIX_ROOT || path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const h = new PetPageHarness();
before(() => h.start());
after(() => h.stop());

const openMenu = (opts = {}) => h.open({ path: 'menu.html', viewport: { width: 298, height: 608 }, ...opts });
const clearCalls = (page) => page.evaluate(() => { window.__bridge.calls.length = 0; });
const isOn = (page, id) => page.evaluate((i) => document.getElementById(i).classList.contains('is-on'), id);
const hidden = (page, id) => page.evaluate((i) => document.getElementById(i).classList.contains('hidden'), id);
const text = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);

async function tab(page, name) {
  await page.click(`[data-tab="${name}"]`);
}

test('tabs switch the panels; an opening reloads the data and keeps the tab', async () => {
  const page = await openMenu();
  const shown = () => page.evaluate(() => [...document.querySelectorAll('[data-tab-panel]')]
    .filter((p) => !p.classList.contains('hidden')).map((p) => p.getAttribute('data-tab-panel')));
  assert.deepEqual(await shown(), ['appearance']);
  for (const name of ['interact', 'system', 'appearance', 'system']) {
    await tab(page, name);
    assert.deepEqual(await shown(), [name]);
    assert.equal(await page.getAttribute(`[data-tab="${name}"]`, 'aria-selected'), 'true');
  }
  await page.evaluate(() => { window.__bridge.replies.get_settings = { ...window.__bridge.replies.get_settings, autostart: true }; });
  await clearCalls(page);
  await emit(page, 'mewrix-menu-opened', null);
  await waitForCall(page, 'get_cached_update_info');
  await waitFor(page, () => document.getElementById('sw-autostart').classList.contains('is-on'), null, 'reloaded settings');
  assert.deepEqual((await calls(page)).map((c) => c.cmd).sort(),
    ['get_cached_update_info', 'get_cats', 'get_obs_status', 'get_resolved_locale', 'get_settings']);
  assert.deepEqual(await shown(), ['system']);
  await page.context().close();
});

test('the panel shows once its texts and settings are in, not the markup before them', async () => {
  const page = await openMenu({ replies: { get_settings: { __hold: true } } });
  const panel = () => page.evaluate(() => ({
    visible: getComputedStyle(document.getElementById('context-menu')).visibility === 'visible',
    quit: document.querySelector('[data-i18n="menu.quit"]').textContent,
  }));
  await waitForCall(page, 'get_settings');
  assert.equal((await panel()).visible, false);
  await page.evaluate((stored) => window.__bridge.settle('get_settings', stored), { ...STORED_SETTINGS, language: 'en-US' });
  await waitFor(page, () => getComputedStyle(document.getElementById('context-menu')).visibility === 'visible', null, 'panel shown');
  assert.deepEqual(await panel(), { visible: true, quit: 'Quit Mewrix' });
  await page.context().close();
});

test('every control writes the whole record with its change', async () => {
  const page = await openMenu({ replies: { get_settings: { ...STORED_SETTINGS, renderMode: '3d', privacyPasswordGuard: false } } });
  const cases = [
    ['appearance', '[data-breed="ragdoll"]', { catBreed: 'ragdoll' }],
    ['appearance', '[data-rendermode="2d"]', { renderMode: '2d' }],
    ['appearance', '[data-rendermode="3d"]', { renderMode: '3d' }],
    ['appearance', '[data-collar="pink"]', { collarColor: 'pink' }],
    ['appearance', '[data-headphonemode="auto"]', { headphoneMode: 'auto' }],
    ['appearance', '#sw-typing-sound', { typingSoundEnabled: true }],
    ['interact', '[data-kblayout="108"]', { keyboardLayout: '108' }],
    ['interact', '[data-kborient="viewer"]', { keyboardOrientation: 'viewer' }],
    ['interact', '[data-tailmode="custom"]', { tailKeyMode: 'custom' }],
    ['interact', '#sw-privacy', { privacyPasswordGuard: true }],
    ['interact', '#sw-privacy', { privacyPasswordGuard: false }],
    ['interact', '#sw-bubbles', { showKeyBubbles: false }],
    ['interact', '#sw-sound', { soundEnabled: false }],
    ['system', '#sw-top', { alwaysOnTop: false }],
    ['system', '#sw-autostart', { autostart: true }],
    ['system', '[data-fpscap="30"]', { fpsCap: 30 }],
    ['system', '#sw-mcp', { mcpEnabled: false }],
    ['system', '#sw-mcp', { mcpEnabled: true }],
    ['system', '#sw-obs', { obsEnabled: true }],
    ['system', '#sw-live', { liveCaptureEnabled: true }],
    ['system', '[data-livechroma="magenta"]', { liveChromaColor: 'magenta' }],
  ];
  let expected = { ...STORED_SETTINGS, renderMode: '3d', privacyPasswordGuard: false };
  for (const [name, sel, change] of cases) {
    await tab(page, name);
    await clearCalls(page);
    await page.click(sel);
    await waitForCall(page, 'update_settings');
    await flush(page);
    expected = { ...expected, ...change };
    assert.deepEqual((await calls(page, 'update_settings'))[0].args.patch, expected, sel);
    assert.equal((await calls(page, 'close_context_menu')).length, 0, `${sel} keeps the menu open`);
  }
  // The language list writes its normalised choice.
  await tab(page, 'system');
  await clearCalls(page);
  await page.selectOption('#lang-select', 'ja-JP');
  await waitForCall(page, 'update_settings');
  assert.equal((await calls(page, 'update_settings'))[0].args.patch.language, 'ja-JP');
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'ja-JP');
  // The lock closes the menu, from the header and from its switch.
  for (const sel of ['#btn-header-lock', '#sw-lock']) {
    await tab(page, 'interact');
    await clearCalls(page);
    await page.click(sel);
    await waitForCall(page, 'close_context_menu');
    await waitForCall(page, 'update_settings');
  }
  assert.equal((await calls(page, 'update_settings'))[0].args.patch.clickThroughLocked, false);
  await page.context().close();
});

test('OBS and live-window switches clear their hide flag only when turned off', async () => {
  const page = await openMenu({ replies: { get_settings: { ...STORED_SETTINGS, obsEnabled: true, obsHidePet: true, liveCaptureEnabled: false, liveHidePet: true } } });
  await tab(page, 'system');
  assert.equal(await isOn(page, 'sw-obs-hide'), true);
  assert.equal(await isOn(page, 'sw-live-hide'), false, 'the live flag shows only with the live window');
  await clearCalls(page);
  await page.click('#sw-obs');
  await waitForCall(page, 'update_settings');
  assert.deepEqual((({ obsEnabled, obsHidePet }) => ({ obsEnabled, obsHidePet }))((await calls(page, 'update_settings'))[0].args.patch),
    { obsEnabled: false, obsHidePet: false });
  assert.equal(await hidden(page, 'obs-card-body'), true);
  await clearCalls(page);
  await page.click('#sw-live');
  await waitForCall(page, 'update_settings');
  const live = (await calls(page, 'update_settings'))[0].args.patch;
  assert.deepEqual([live.liveCaptureEnabled, live.liveHidePet], [true, true]);
  // Hiding the pet for the live window closes the menu.
  await clearCalls(page);
  await page.click('#sw-live-hide');
  await waitForCall(page, 'update_settings');
  assert.equal((await calls(page, 'update_settings'))[0].args.patch.liveHidePet, false);
  assert.equal((await calls(page, 'close_context_menu')).length, 0);
  await page.click('#sw-live-hide');
  await waitForCall(page, 'close_context_menu');
  await page.context().close();
});

// The OBS row's port chip warns while the server the settings ask for is not
// listening (its port still taken), with the reason as its tooltip, and stops
// warning once the server listens.
test('the OBS row says when its server is not listening', async () => {
  const down = { enabled: true, port: 27421, listening: false, error: 'bind: Address already in use (os error 98)' };
  const page = await openMenu({
    replies: { get_settings: { ...STORED_SETTINGS, obsEnabled: true, obsPort: 27421 }, get_obs_status: down },
  });
  await waitFor(page, () => document.getElementById('obs-port-pill').textContent.includes('⚠'), null, 'warning');
  assert.equal(await text(page, 'obs-port-pill'), ':27421 ⚠ 未在监听');
  assert.equal(await page.getAttribute('#obs-port-pill', 'title'), down.error);
  await emit(page, 'mewrix-obs-status', { ...down, listening: true, error: null });
  await flush(page);
  assert.equal(await text(page, 'obs-port-pill'), ':27421');
  assert.equal(await page.evaluate(() => document.getElementById('obs-port-pill').classList.contains('menu-chip-warn')), false);
  await page.context().close();
});

test('sliders preview live and write on release; the value buttons reset', async () => {
  const page = await openMenu();
  await clearCalls(page);
  const slide = (id, value, events) => page.evaluate(([i, v, evs]) => {
    const s = document.getElementById(i);
    s.value = String(v);
    for (const e of evs) s.dispatchEvent(new Event(e, { bubbles: true }));
  }, [id, value, events]);
  await slide('scale-slider', 135, ['pointerdown', 'input']);
  assert.deepEqual((await calls(page, 'preview_scale')).at(-1).args, { scale: 1.35 });
  assert.equal(await text(page, 'scale-value'), '135%');
  assert.equal((await calls(page, 'update_settings')).length, 0);
  // A settings event while dragging leaves the slider where the user holds it.
  await emit(page, 'mewrix-settings', { ...STORED_SETTINGS, scale: 0.5 });
  assert.equal(await text(page, 'scale-value'), '135%');
  await slide('scale-slider', 135, ['change', 'pointerup']);
  await waitForCall(page, 'update_settings');
  assert.equal((await calls(page, 'update_settings'))[0].args.patch.scale, 1.35);

  await slide('opacity-slider', 40, ['pointerdown', 'input']);
  assert.deepEqual((await calls(page, 'preview_opacity')).at(-1).args, { opacity: 0.4 });
  assert.equal(await page.evaluate(() => document.getElementById('opacity-slider').style.getPropertyValue('--pct')), '25.0%');
  await slide('opacity-slider', 40, ['change']);
  await waitForCall(page, 'update_settings', 2);
  await page.click('#opacity-value');
  await waitForCall(page, 'update_settings', 3);
  assert.deepEqual((await calls(page, 'preview_opacity')).at(-1).args, { opacity: 1 });
  assert.equal((await calls(page, 'update_settings'))[2].args.patch.opacity, 1);
  await page.click('#scale-value');
  await waitForCall(page, 'update_settings', 4);
  assert.equal((await calls(page, 'update_settings'))[3].args.patch.scale, 1);
  await page.context().close();
});

test('values shown: percentages, pets, style rows', async () => {
  const cases = [
    [{ opacity: 55 }, 'opacity-value', '55%'],
    [{ opacity: 0.05 }, 'opacity-value', '20%'],
    [{ opacity: 'x' }, 'opacity-value', '100%'],
    [{ scale: 1.7 }, 'scale-value', '150%'],
    [{ scale: 0.1 }, 'scale-value', '20%'],
  ];
  const page = await openMenu();
  for (const [over, id, want] of cases) {
    await emit(page, 'mewrix-settings', { ...STORED_SETTINGS, ...over });
    assert.equal(await text(page, id), want, JSON.stringify(over));
  }
  // The slider itself never reports more than 150 %.
  assert.equal(await page.evaluate(() => document.getElementById('scale-slider').value), '20');

  const rows = () => page.evaluate(() => ['style-card', 'render-mode-row', 'collar-row', 'headphone-row']
    .filter((id) => !document.getElementById(id).classList.contains('hidden')));
  await emit(page, 'mewrix-settings', { ...STORED_SETTINGS, renderMode: '2d' });
  assert.deepEqual(await rows(), ['style-card', 'render-mode-row', 'headphone-row']);
  await emit(page, 'mewrix-settings', { ...STORED_SETTINGS, renderMode: '3d' });
  assert.deepEqual(await rows(), ['style-card', 'render-mode-row', 'collar-row', 'headphone-row']);
  await emit(page, 'mewrix-settings', { ...STORED_SETTINGS, catBreed: 'nerimo' });
  assert.deepEqual(await rows(), []);

  // A missing privacy flag shows on; a pet without an emoji gets the cat face.
  const { privacyPasswordGuard, ...noPrivacy } = STORED_SETTINGS;
  void privacyPasswordGuard;
  await emit(page, 'mewrix-cats', [{ id: 'moon', name: 'Moon', builtin: false, accentColor: '#123456' }]);
  await emit(page, 'mewrix-settings', { ...noPrivacy, catBreed: 'moon' });
  assert.equal(await isOn(page, 'sw-privacy'), true);
  assert.equal(await text(page, 'menu-header'), '🐱 Mewrix · Moon');
  assert.equal(await page.textContent('[data-breed="moon"]'), '🐱 Moon');
  assert.equal(await page.evaluate(() => document.getElementById('menu-header').style.color), 'rgb(18, 52, 86)');
  await tab(page, 'interact');
  await page.click('#sw-privacy');
  await waitForCall(page, 'update_settings');
  assert.equal((await calls(page, 'update_settings')).at(-1).args.patch.privacyPasswordGuard, false);
  await page.context().close();
});

test('a stale reply is dropped; a failed write brings the stored record back', async () => {
  const page = await openMenu({ replies: { update_settings: { __hold: true } } });
  await tab(page, 'system');
  await clearCalls(page);
  await page.click('#sw-top');
  await page.click('#sw-autostart');
  await waitForCall(page, 'update_settings', 2);
  // The first reply comes after the second write started: it is dropped.
  await settle(page, 'update_settings', { ...STORED_SETTINGS, alwaysOnTop: false });
  await flush(page);
  assert.equal(await isOn(page, 'sw-autostart'), true);
  await settle(page, 'update_settings', { ...STORED_SETTINGS, alwaysOnTop: false, autostart: true });
  await flush(page);
  assert.deepEqual([await isOn(page, 'sw-top'), await isOn(page, 'sw-autostart')], [false, true]);

  // Refused: the switch goes back to the stored value.
  await clearCalls(page);
  await page.evaluate(() => {
    window.__bridge.replies.get_settings = { ...window.__bridge.replies.get_settings, alwaysOnTop: false, autostart: true };
  });
  await page.click('#sw-autostart');
  assert.equal(await isOn(page, 'sw-autostart'), false, 'shown at once');
  await waitForCall(page, 'update_settings');
  await settle(page, 'update_settings', 'Failed to save settings: disk full', true);
  await waitForCall(page, 'get_settings');
  await waitFor(page, () => document.getElementById('sw-autostart').classList.contains('is-on'), null, 'stored value back');
  assert.ok((await page.evaluate(() => window.__consoleWarnings)).some((w) => w.startsWith('Failed to update settings:')));
  // The user reads why.
  assert.equal(await hidden(page, 'menu-notice'), false);
  assert.equal(await text(page, 'menu-notice'), '⚠ Failed to save settings: disk full');
  await page.context().close();
});

test('copy buttons hand the set-up texts to the shell\'s clipboard', async () => {
  const page = await openMenu({
    clock: true,
    replies: {
      get_mcp_config: '{"mcpServers":{}}', get_agent_hooks_config: 'hooks text', get_obs_url: 'http://127.0.0.1:27421/obs',
      create_desktop_shortcut: '/home/u/Desktop/Mewrix.desktop', update_settings: { __hold: true },
    },
  });
  await tab(page, 'system');
  const clip = async () => (await calls(page, 'write_clipboard')).at(-1)?.args.text;
  const hint = (id) => page.evaluate((i) => [document.getElementById(i).textContent, document.getElementById(i).classList.contains('copied')], id);
  await page.click('#btn-copy-mcp');
  await waitFor(page, () => document.getElementById('mcp-copy-hint').classList.contains('copied'), null, 'copied');
  assert.equal(await clip(), '{"mcpServers":{}}');
  assert.deepEqual(await hint('mcp-copy-hint'), ['已复制 ✓', true]);
  await page.clock.runFor(1900);
  assert.deepEqual(await hint('mcp-copy-hint'), ['复制 MCP 配置', false]);
  await page.click('#btn-copy-hooks');
  await waitFor(page, () => document.getElementById('hooks-copy-hint').classList.contains('copied'), null, 'copied');
  assert.equal(await clip(), 'hooks text');

  // OBS is off: it is turned on and stored before the address is asked for.
  await page.evaluate(() => { document.getElementById('obs-card-body').classList.remove('hidden'); });
  await clearCalls(page);
  await page.click('#btn-copy-obs');
  await waitForCall(page, 'update_settings');
  assert.equal((await calls(page, 'update_settings'))[0].args.patch.obsEnabled, true);
  await flush(page);
  assert.equal((await calls(page, 'get_obs_url')).length, 0, 'waits for the stored reply');
  await settle(page, 'update_settings', { ...STORED_SETTINGS, obsEnabled: true });
  await waitFor(page, () => document.getElementById('obs-copy-hint').classList.contains('copied'), null, 'copied');
  assert.equal(await clip(), 'http://127.0.0.1:27421/obs');
  await page.clock.runFor(2100);
  assert.deepEqual(await hint('obs-copy-hint'), ['浏览器源', false]);

  await page.click('#btn-desktop-shortcut');
  await waitFor(page, () => document.getElementById('shortcut-hint').classList.contains('copied'), null, 'created');
  assert.equal(await text(page, 'shortcut-hint'), '已创建 ✓');
  await page.clock.runFor(1900);
  assert.equal(await text(page, 'shortcut-hint'), '桌面图标');
  await page.evaluate(() => { window.__bridge.replies.create_desktop_shortcut = { __error: 'Failed to create desktop shortcut' }; });
  await page.click('#btn-desktop-shortcut');
  await waitFor(page, () => document.getElementById('shortcut-hint').textContent === '✕', null, 'cross');
  await page.context().close();
});

test('the update card: check, up to date, failure, a found update and the install', async () => {
  const page = await openMenu({ clock: true, replies: { check_for_update: { __hold: true }, install_update: { __hold: true } } });
  const card = () => page.evaluate(() => [document.getElementById('update-hint').textContent,
    document.getElementById('btn-check-update').classList.contains('update-ready')]);
  assert.deepEqual(await card(), ['检查更新 v5.1.3', false]);
  await page.click('#btn-check-update');
  assert.deepEqual(await card(), ['检测中...', false]);
  await page.click('#btn-check-update');
  assert.equal((await calls(page, 'check_for_update')).length, 1, 'busy: a click does nothing');
  await settle(page, 'check_for_update', { currentVersion: '5.1.3', latestVersion: '5.1.3', hasUpdate: false, releaseUrl: 'https://x/r' });
  await flush(page);
  assert.deepEqual(await card(), ['✓ v5.1.3', false]);
  await page.clock.runFor(2300);
  assert.deepEqual(await card(), ['检查更新 v5.1.3', false]);

  await page.click('#btn-check-update');
  await settle(page, 'check_for_update', 'network down', true);
  await flush(page);
  assert.deepEqual(await card(), ['⚠ Retry', false]);
  await page.clock.runFor(2300);
  assert.deepEqual(await card(), ['检查更新 v5.1.3', false]);

  const info = { currentVersion: '5.1.3', latestVersion: '5.2.0', hasUpdate: true, releaseUrl: 'https://x/r', downloadUrl: 'https://x/d', assetName: 'd' };
  await page.click('#btn-check-update');
  await settle(page, 'check_for_update', info);
  await flush(page);
  assert.deepEqual(await card(), ['⬆ 升级 v5.2.0', true]);
  await clearCalls(page);
  await page.click('#btn-check-update');
  await waitForCall(page, 'install_update');
  assert.deepEqual((await calls(page, 'install_update'))[0].args, { info });
  assert.equal((await calls(page, 'close_context_menu')).length, 1);
  assert.deepEqual(await card(), ['检测中...', true]);
  await emit(page, 'mewrix-update-status', { stage: 'downloading', message: '...', info });
  await page.click('#btn-check-update');
  assert.equal((await calls(page, 'install_update')).length, 1, 'busy while installing');
  await emit(page, 'mewrix-update-status', { stage: 'error', message: 'bad digest', info });
  assert.deepEqual(await card(), ['⬆ 升级 v5.2.0', true]);

  // An update without a download opens its release page.
  await emit(page, 'mewrix-update-status', { stage: 'available', info: { ...info, downloadUrl: undefined } });
  await clearCalls(page);
  await page.click('#btn-check-update');
  await waitForCall(page, 'open_release_page');
  assert.deepEqual((await calls(page, 'open_release_page'))[0].args, { url: 'https://x/r' });
  await page.context().close();
});

function flatten(doc, prefix = '', out = {}) {
  for (const [k, v] of Object.entries(doc)) {
    if (v && typeof v === 'object') flatten(v, `${prefix}${k}.`, out);
    else out[`${prefix}${k}`] = v;
  }
  return out;
}

test('all five languages: every text of the page comes from its locale', async () => {
  for (const lang of ['zh-CN', 'zh-TW', 'en-US', 'ja-JP', 'ko-KR']) {
    const table = flatten(JSON.parse(fs.readFileSync(path.join(ROOT, 'locales', `${lang}.json`), 'utf8')));
    const page = await openMenu({ platform: 'Linux x86_64', replies: { get_settings: { ...STORED_SETTINGS, language: lang } } });
    const seen = await page.evaluate(() => [
      ...[...document.querySelectorAll('[data-i18n]')].map((e) => ['text', e.getAttribute('data-i18n'), e.textContent]),
      ...[...document.querySelectorAll('[data-i18n-title]')].map((e) => ['title', e.getAttribute('data-i18n-title'), e.title]),
    ]);
    for (const [kind, key, shown] of seen) {
      const k = key === 'menu.toggle_lock' ? 'menu.toggle_lock_windows' : key;
      assert.ok(k in table, `${lang}: ${k} missing`);
      assert.equal(shown, table[k], `${lang} ${kind} ${key}`);
    }
    const dynamic = await page.evaluate(() => ['tail-mode-badge', 'tail-keys-count', 'update-hint', 'mcp-copy-hint',
      'hooks-copy-hint', 'obs-copy-hint', 'shortcut-hint', 'admin-restart-label'].map((id) => document.getElementById(id).textContent));
    assert.deepEqual(dynamic, [
      table['menu.tail_badge_smart'], table['menu.tail_keys_count'].replace('{count}', '4'),
      table['menu.check_update'].replace('{ver}', '5.1.3'), table['menu.copy_mcp'], table['menu.copy_hooks'],
      table['menu.obs_hint'], table['menu.desktop_shortcut_short'], table['menu.admin_restart'],
    ], lang);
    assert.ok((await text(page, 'menu-header')).endsWith(` Mewrix · ${table['breeds.black']}`), lang);
    assert.equal(await page.evaluate(() => document.documentElement.lang), lang);
    await page.context().close();
  }
});

test('outside the shell the page shows a design preview from its address', async () => {
  const context = await h.browser.newContext({ viewport: { width: 298, height: 608 } });
  const page = await context.newPage();
  const warnings = [];
  page.on('console', (m) => { if (m.type() === 'warning') warnings.push(m.text()); });
  await page.goto(`${h.srv.origin}/menu.html?lang=en-US&tab=system&obs=1&mcp=0&tail=custom&breed=calico`);
  await page.waitForFunction(() => !document.querySelector('[data-tab-panel="system"]').classList.contains('hidden'));
  assert.equal(await hidden(page, 'obs-card-body'), false);
  assert.equal(await hidden(page, 'mcp-card-body'), true);
  assert.equal(await page.evaluate(() => document.querySelectorAll('.breed-pill').length), 7);
  assert.equal(await text(page, 'menu-header'), '🌸 Mewrix · Calico');
  assert.equal(await hidden(page, 'btn-open-tail-picker'), false);
  assert.equal(await page.textContent('[data-i18n="menu.quit"]'), 'Quit Mewrix');
  assert.ok(warnings.some((w) => /outside the shell/.test(w)));
  await context.close();
});
