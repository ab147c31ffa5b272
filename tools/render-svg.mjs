// Renders SVG documents to RGBA PNG files in headless Chromium (the tools that
// draw committed pictures share it).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

// `pictures`: [{ svg, file }], each SVG with its own width and height, drawn in a
// page of `viewport` size; `root` only shortens the printed names.
export async function renderSvgs(pictures, root, viewport) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'mewrix-render-'));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    viewport,
    deviceScaleFactor: 1,
  });
  try {
    const page = await browser.newPage();
    for (const { svg, file } of pictures) {
      fs.mkdirSync(path.dirname(file), { recursive: true });
      await page.setContent(`<html><body style="margin:0;background:transparent">${svg}</body></html>`);
      await page.locator('svg').screenshot({ path: file, omitBackground: true });
      console.log(`wrote ${path.relative(root, file)}`);
    }
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}
