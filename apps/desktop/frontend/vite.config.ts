import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";

// The build hands over the folder of generated command and event lists; without it (a quick
// look in a checkout) the small stand-in of the tests serves.
const gen = process.env.QM_FRONTEND_GEN_DIR ||
  fileURLToPath(new URL("./tests/gen-fixture", import.meta.url));

export default defineConfig({
  resolve: {
    alias: {
      "@gen/commands": `${gen}/commands.ts`,
      "@gen/events": `${gen}/events.ts`,
      "@gen/edit-commands": `${gen}/edit-commands.ts`,
    },
  },
  build: {
    outDir: process.env.QM_FRONTEND_OUT_DIR || "dist",
    emptyOutDir: true,
    // The page runs in the program's own web view, which is current; no legacy output, and
    // no inline scripts: the content policy allows none.
    target: "es2022",
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    sourcemap: false,
  },
});
