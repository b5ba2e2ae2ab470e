// The Add panel in the real window, one part of it per test (QM_ADD_PART: "text-K", the K-th
// half of the text tab, "graphics-K", the K-th sixth of the graphics tab, "effects" with the
// transitions, or "presenter", the items that work on the person in a video): every enabled
// entry, clicked, adds what the preset_apply call adds, and nothing stays behind.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { walkAddPanel } from "./add-walk.mjs";

// A talking-head video on the screen track, with the person cut out and the face read as
// "Prepare the person" leaves them (the matte a copy of the video, the face a box that moves),
// selected. Answers the clip's id.
async function personOnTheTimeline(app) {
  const dir = path.join(app.home.root, "footage");
  fs.mkdirSync(dir, { recursive: true });
  const talk = path.join(dir, "talk.mp4");
  execFileSync("ffmpeg", [
    "-nostdin",
    "-loglevel",
    "error",
    "-y",
    "-f",
    "lavfi",
    "-i",
    "testsrc2=size=320x180:rate=20:duration=8",
    "-pix_fmt",
    "yuv420p",
    talk,
  ]);
  const s = app.session;
  const imported = await s.execute("return await window.quillmontPage.media.importPaths(args[0]);", [talk]);
  assert.equal(imported, null, "the footage is imported");
  const media = (await app.call("project_get")).value.media.find((m) => m.path === talk);
  assert.ok(media, "the footage is in the project");
  // Through the page's own edit road, so its mirror of the project holds the clip.
  const edit = async (command, args) => {
    const reply = await s.execute(
      "return (await window.quillmontPage.edit('command_execute', { call: { command: args[0], args: args[1] }, merge: null })) ?? null;",
      command,
      args,
    );
    assert.ok(reply, `${command} was refused`);
  };
  await edit("clip_add_from_media", { media_id: media.id, track: "screen", start: 0 });
  await edit("media_set_matte", { media_id: media.id, matte: talk });
  await edit("media_set_faces", {
    media_id: media.id,
    faces: [0, 2, 4, 6].map((t) => ({ t, x: 0.4 + t / 40, y: 0.4, w: 0.15, h: 0.25 })),
  });
  const clip = (await app.call("project_get")).value.timeline.clips.find((c) => c.media_id === media.id);
  await s.execute("window.quillmontPage.timeline.select([args[0]]);", clip.id);
  await (await s.find("[data-testid=add-tab-effects]")).click();
  await s.waitFor("the presenter items enabled", () =>
    s.execute(
      "return document.querySelectorAll('[data-testid=add-item][data-needs][data-enabled=true]').length || null;",
    ),
  );
  await app.screenshot("person-ready");
  return clip.id;
}

// Each part is some forty to sixty entries, about half a minute under load.
const PARTS = {
  effects: {
    parts: [
      ["effects", 0, 1],
      ["transitions", 0, 1],
    ],
    least: 30,
  },
  presenter: { parts: [["effects", 0, 1]], least: 26, prepare: personOnTheTimeline },
};
for (let k = 0; k < 2; k++) PARTS[`text-${k}`] = { parts: [["text", k, 2]], least: 50 };
for (let k = 0; k < 6; k++) PARTS[`graphics-${k}`] = { parts: [["graphics", k, 6]], least: 45 };
const part = PARTS[process.env.QM_ADD_PART];

test(`every enabled entry of the Add panel's ${process.env.QM_ADD_PART} adds what preset_apply adds`, async () => {
  assert.ok(part, `QM_ADD_PART names one of ${Object.keys(PARTS).join(", ")}`);
  const results = await walkAddPanel(`editor-add-${process.env.QM_ADD_PART}`, part.parts, {
    prepare: part.prepare ?? null,
  });
  const walked = Object.values(results).flat();
  assert.ok(walked.length > part.least, `${walked.length} enabled entries`);
  // On the person's clip every presenter item is added: none is refused.
  if (part.prepare) {
    const refused = walked.filter((r) => r.status !== 200);
    assert.deepEqual(
      refused.map((r) => `${r.id}: ${r.error?.message ?? JSON.stringify(r.error)}`),
      [],
    );
  }
});
