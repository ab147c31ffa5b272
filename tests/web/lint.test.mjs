// The JavaScript sources pass the linter (eslint.config.js): the pages' modules,
// the tests, the benchmarks and the build tools, with nothing left out by mistake.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { ESLint } from 'eslint';
import { ROOT } from './built_pages.mjs';

test('every JavaScript source passes the linter', async () => {
  const eslint = new ESLint({ cwd: ROOT });
  const results = await eslint.lintFiles(['.']);
  const linted = new Set(results.map((r) => path.relative(ROOT, r.filePath)));
  // The linter reached each kind of source (a wrong pattern or ignore would
  // otherwise pass silently), and left the generated sound data alone.
  for (const file of [
    'web/assets/main.js', 'web/assets/engine3d/engine.js', 'tests/web/lint.test.mjs', 'tests/browser/petpage_support.mjs',
    'bench/product.mjs', 'tools/build-web.mjs', 'eslint.config.js',
  ]) assert.ok(linted.has(file), `${file} is linted`);
  assert.ok(!linted.has('web/assets/sounds/soundData.js'), 'the generated sound data is not linted');
  const found = results.filter((r) => r.errorCount + r.warningCount > 0);
  if (found.length > 0) {
    const formatter = await eslint.loadFormatter('stylish');
    assert.fail(`the linter found faults:\n${await formatter.format(found)}`);
  }
});
