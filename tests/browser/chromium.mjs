// Headless Chromium as the browser tests and the page benchmarks start it: the
// system's Chromium, nothing fetched on its own, and with `webgl` WebGL on
// SwiftShader (the 3D pet). It is headless whatever display the shell names: a
// DISPLAY left over from a desktop that has since gone would make Chromium look
// for it, and WebGL then fails to start.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

function headlessEnv() {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  return env;
}

export function chromiumOptions({ webgl = false } = {}) {
  return {
    executablePath: '/usr/bin/chromium',
    headless: true,
    env: headlessEnv(),
    args: [
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync',
      ...(webgl ? ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'] : []),
    ],
  };
}

// A browser whose contexts each start with a fresh profile.
export function launchChromium({ webgl = false } = {}) {
  return chromium.launch(chromiumOptions({ webgl }));
}

// One browser context on a profile folder of its own (`contextOptions`: viewport,
// deviceScaleFactor, ...); close() ends it and removes the folder.
export async function launchWithProfile({ webgl = false, ...contextOptions } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'mewrix-chromium-'));
  const context = await chromium.launchPersistentContext(dir, { ...chromiumOptions({ webgl }), ...contextOptions });
  return {
    browser: context,
    async close() {
      await context.close();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}
