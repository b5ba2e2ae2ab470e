import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";

// The build hands over the folder of generated command and event lists; without it (a quick
// look in a checkout) the small stand-in of the tests serves.
const gen = process.env.QM_FRONTEND_GEN_DIR || fileURLToPath(new URL("./tests/gen-fixture", import.meta.url));

// The preset catalogue the program ships, and the list of every catalogue id, read by the Add
// panel as text; the build names both files.
const here = (p: string) => fileURLToPath(new URL(p, import.meta.url));
const presets =
  process.env.QM_FRONTEND_PRESETS || here("../../../libs/qm-core/catalog/data/presets/presets.json");
const presetIds = process.env.QM_FRONTEND_PRESET_IDS || here("../../../tools/catalogs/presets/ids.txt");
// The emoji catalogue, read by the Add panel's emoji picker.
const emoji = process.env.QM_FRONTEND_EMOJI || here("../../../libs/qm-core/catalog/data/emoji/emoji.json");

export default defineConfig({
  resolve: {
    alias: [
      { find: "@gen/commands", replacement: `${gen}/commands.ts` },
      { find: "@gen/events", replacement: `${gen}/events.ts` },
      { find: "@gen/edit-commands", replacement: `${gen}/edit-commands.ts` },
      // Matched with the "?raw" that follows them.
      { find: /^@catalog\/presets\.json/, replacement: presets },
      { find: /^@catalog\/ids\.txt/, replacement: presetIds },
      { find: /^@catalog\/emoji\.json/, replacement: emoji },
    ],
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
