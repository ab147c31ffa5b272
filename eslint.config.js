// The JavaScript linter's settings (ESLint, flat config), run by the unit tests
// (tests/web/lint.test.mjs) and by hand with `npx eslint .`. It looks for faults
// (eslint's recommended rules), not for style.
import js from '@eslint/js';
import globals from 'globals';

export default [
  {
    // What is not ours or not written by hand: the build output, the npm packages
    // (three.js among them) and the generated sound data.
    ignores: ['build/**', 'node_modules/**', 'test-results/**', 'web/assets/sounds/soundData.js'],
  },
  js.configs.recommended,
  {
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    languageOptions: { ecmaVersion: 'latest', sourceType: 'module' },
  },
  {
    // The pages' modules run in the web view (and headless Chromium).
    files: ['web/**/*.js'],
    languageOptions: { globals: globals.browser },
  },
  {
    // Tests, benchmarks, build tools and this file run in node.
    files: ['**/*.mjs', 'eslint.config.js'],
    languageOptions: { globals: globals.node },
  },
  {
    // These drive headless Chromium: the functions they hand to the page run there.
    files: ['tests/browser/**/*.mjs', 'bench/2d-frames.mjs', 'bench/3d-frames.mjs'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
];
