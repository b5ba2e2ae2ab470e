// The rules the front end and the JavaScript tests follow; scripts/lint.sh runs them with the
// packages pinned in tools/lint.
import { createRequire } from "node:module";

const require = createRequire(new URL("./tools/lint/package.json", import.meta.url));
const js = require("@eslint/js");
const tseslint = require("typescript-eslint");

const nodeGlobals = {
  process: "readonly",
  console: "readonly",
  Buffer: "readonly",
  URL: "readonly",
  setTimeout: "readonly",
  clearTimeout: "readonly",
  setInterval: "readonly",
  clearInterval: "readonly",
  AbortController: "readonly",
  TextDecoder: "readonly",
  TextEncoder: "readonly",
  fetch: "readonly",
  performance: "readonly",
  structuredClone: "readonly",
  queueMicrotask: "readonly",
};

export default tseslint.config(
  {
    ignores: [
      "**/node_modules/**",
      "**/dist/**",
      "build/**",
      "build-*/**",
      // Page code that the code layers load into their own pages, beside the globals they define.
      "libs/qm-core/catalog/data/**",
      "apps/desktop/placeholder/**",
      // Written by the program's list generator.
      "apps/desktop/frontend/tests/gen-fixture/**",
    ],
  },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  { files: ["**/*.mjs", "**/*.js"], languageOptions: { globals: nodeGlobals } },
  {
    rules: {
      // `{} extends T` is how an argument list says that nothing in it is required.
      "@typescript-eslint/no-empty-object-type": "off",
      // Taking a key out of an object by destructuring leaves the rest: that is the point.
      "@typescript-eslint/no-unused-vars": ["error", { ignoreRestSiblings: true }],
    },
  },
  {
    // A page component reads as its steps: past this, its hooks and parts go to their own files.
    files: ["apps/desktop/frontend/src/**/*.tsx"],
    rules: { "max-lines-per-function": ["error", { max: 200 }] },
  },
);
