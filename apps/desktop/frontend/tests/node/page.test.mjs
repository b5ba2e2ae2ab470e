import assert from "node:assert/strict";
import { test } from "node:test";
import { CommandError, errorText, rejectionText } from "../model/errors.js";
import { keyAction } from "../model/keys.js";
import {
  assetUrl,
  coverUrl,
  formatBytes,
  formatDuration,
  formatWhen,
  newestFirst,
  packageName,
  readListing,
} from "../model/library.js";
import { parseRoute, routeHash } from "../model/routes.js";
import { checkSetting, SETTING_GROUPS, settingValue } from "../model/settings.js";
import { clipLabel, formatTime, lanesOf } from "../model/timeline.js";

test("a refusal reads as its sentence", () => {
  const rows = [
    [
      { kind: "internal", message: "couldn't save the project", code: "project.saveFailed" },
      "couldn't save the project",
    ],
    [
      {
        kind: "command",
        error: { code: "invalid", reason: "x" },
        message: "roll needs two touching clips",
        code: "core.invalid",
      },
      "roll needs two touching clips",
    ],
    ["Command nope not found", "Command nope not found"],
    [
      "invalid args `title` for command `project_new`: command project_new missing required key title",
      "invalid args `title` for command `project_new`: command project_new missing required key title",
    ],
    [{ code: "project.nameMissing" }, "project.nameMissing"],
    ["", "The command failed without a reason."],
    [null, "The command failed without a reason."],
    [[1, 2], "[1,2]"],
  ];
  for (const [rejection, want] of rows) assert.equal(rejectionText(rejection), want);
  const e = new CommandError("project_save", 400, {
    kind: "internal",
    message: "m",
    code: "project.saveFailed",
  });
  assert.equal(e.code, "project.saveFailed");
  assert.equal(errorText(e), "m");
  assert.equal(errorText(new Error("boom")), "boom");
});

test("routes round-trip through the address", () => {
  const rows = [
    ["", { name: "library" }],
    ["#/library", { name: "library" }],
    ["#/nowhere", { name: "library" }],
    ["#/settings", { name: "settings" }],
    ["#/editor", { name: "editor", path: null }],
    ["#/editor/%2Fhome%2Fa%2FTrip%20%231.quillmont", { name: "editor", path: "/home/a/Trip #1.quillmont" }],
    ["#/editor/%E0%A4%A", { name: "editor", path: null }],
  ];
  for (const [hash, want] of rows) assert.deepEqual(parseRoute(hash), want, hash);
  const r = { name: "editor", path: "/a b/ü?.quillmont" };
  assert.deepEqual(parseRoute(routeHash(r)), r);
});

test("undo, redo and delete keys, and fields keep theirs", () => {
  const k = (key, mods = {}) =>
    keyAction({ key, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...mods });
  assert.equal(k("z", { ctrlKey: true }), "undo");
  assert.equal(k("Z", { ctrlKey: true, shiftKey: true }), "redo");
  assert.equal(k("y", { ctrlKey: true }), "redo");
  assert.equal(k("z"), null);
  assert.equal(k("z", { ctrlKey: true, altKey: true }), null);
  assert.equal(k("z", { ctrlKey: true, targetTag: "INPUT" }), null);
  assert.equal(k("z", { ctrlKey: true, targetEditable: true }), null);
  assert.equal(k("Delete"), "delete");
  assert.equal(k("Backspace"), "delete");
  assert.equal(k("Backspace", { targetTag: "INPUT" }), null);
  assert.equal(k("Delete", { ctrlKey: true }), null);
});

test("the library lists newest first and keeps ties in order", () => {
  const e = (path, modified_ms) => ({ path, modified_ms });
  const got = newestFirst([e("a", 1), e("b", 3), e("c", 1), e("d", 2)]).map((p) => p.path);
  assert.deepEqual(got, ["b", "d", "a", "c"]);
  assert.throws(() => readListing({ folder: "/x" }), /malformed/);
  assert.deepEqual(readListing({ folder: "/x", projects: [], open: null }), {
    folder: "/x",
    projects: [],
    open: null,
  });
});

test("local files go through the asset scheme, each name encoded", () => {
  assert.equal(assetUrl("/home/a b/#1/cöver?.jpg"), "asset://localhost/home/a%20b/%231/c%C3%B6ver%3F.jpg");
  assert.equal(assetUrl("/x/a%2Fb"), "asset://localhost/x/a%252Fb");
  assert.equal(coverUrl({ cover: null, cover_ms: 0 }), null);
  assert.equal(coverUrl({ cover: "/p/c.jpg", cover_ms: 7 }), "asset://localhost/p/c.jpg?v=7");
  assert.equal(packageName("/x/Trip 2.quillmont/"), "Trip 2");
});

test("sizes, lengths and times read as people write them", () => {
  assert.equal(formatBytes(512), "512 B");
  assert.equal(formatBytes(1536), "1.5 KB");
  assert.equal(formatBytes(50 * 1024 * 1024), "50 MB");
  assert.equal(formatDuration(0), "0:00");
  assert.equal(formatDuration(62_400_000), "1:02");
  assert.equal(formatDuration(3_723_000_000), "1:02:03");
  assert.equal(formatTime(3_500_000), "0:03.50");
  assert.equal(formatTime(-1_000_000), "-0:01.00");
  assert.equal(formatTime(3_600_000_000), "1:00:00.00");
  const now = Date.UTC(2026, 5, 10, 12);
  assert.equal(formatWhen(now - 5_000, now), "just now");
  assert.equal(formatWhen(now - 5 * 60_000, now), "5 min ago");
  assert.equal(formatWhen(now - 3 * 3_600_000, now), "3 h ago");
  assert.equal(formatWhen(now - 30 * 3_600_000, now), "yesterday");
  assert.match(formatWhen(now - 10 * 86_400_000, now), /^2026-05-3\d$/);
});

test("the timeline groups clips into lanes, the lane drawn in front first", () => {
  const c = (id, track, lane_index, start, extra = {}) => ({
    id,
    kind: "x",
    track,
    lane_index,
    start,
    duration: 1,
    ...extra,
  });
  const p = {
    timeline: {
      clips: [
        c("b", "music", 0, 0),
        c("a", "titles", 1, 5, { content: { type: "text", text: "Hello\n world" } }),
        c("c", "titles", 0, 9, { label: "Intro" }),
        c("d", "titles", 0, 1),
      ],
      lanes: [{ key: { track: "titles", lane_index: 0 }, name: "Headlines", locked: true }],
    },
  };
  const lanes = lanesOf(p);
  assert.deepEqual(
    lanes.map((l) => l.key),
    ["titles:1", "titles:0", "music:0"],
  );
  assert.deepEqual(
    lanes[1].clips.map((x) => x.id),
    ["d", "c"],
  );
  assert.equal(lanes[1].name, "Headlines");
  assert.equal(lanes[1].locked, true);
  assert.equal(lanes[0].name, "Titles 2");
  assert.equal(lanes[0].clips[0].label, "Hello world");
  assert.equal(lanes[1].clips[1].label, "Intro");
  assert.deepEqual(lanesOf(null), []);
  assert.equal(clipLabel({ kind: "screen_video" }), "screen video");
});

test("settings read like the program reads them and refuse what it can't use", () => {
  const defs = Object.fromEntries(SETTING_GROUPS.flatMap((g) => g.settings).map((d) => [d.key, d]));
  const rows = [
    ["general.autosave", {}, true],
    ["general.autosave", { "general.autosave": "false" }, true],
    ["general.autosave", { "general.autosave": false }, false],
    ["general.onLaunch", { "general.onLaunch": "last-project" }, "last-project"],
    ["general.onLaunch", { "general.onLaunch": "somewhere" }, "library"],
    ["general.onLaunch", { "general.onLaunch": 3 }, "library"],
    ["about.channel", { "about.channel": "beta" }, "beta"],
    ["general.projectsFolder", { "general.projectsFolder": null }, null],
    ["general.projectsFolder", { "general.projectsFolder": "/p" }, "/p"],
  ];
  for (const [key, all, want] of rows)
    assert.equal(settingValue(all, defs[key]), want, `${key} ${JSON.stringify(all)}`);
  assert.deepEqual(checkSetting(defs["general.projectsFolder"], " /x/y "), { value: "/x/y" });
  assert.match(checkSetting(defs["general.projectsFolder"], "rel/x").error, /absolute path/);
  assert.match(checkSetting(defs["general.projectsFolder"], "  ").error, /enter a folder/);
  assert.match(checkSetting(defs["general.onLaunch"], "nope").error, /listed options/);
  assert.deepEqual(checkSetting(defs["general.autosave"], false), { value: false });
});
