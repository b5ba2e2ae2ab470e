// The program's event list, as the build generates it for the page, against the page's sources:
// every event the page is told the names of has a listener somewhere in it.
import assert from "node:assert/strict";
import { readdirSync, readFileSync, statSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

const listFile = process.env.QM_FRONTEND_EVENTS;
const sourceDir = process.env.QM_FRONTEND_SRC;
assert.ok(listFile && sourceDir, "QM_FRONTEND_EVENTS names events.ts and QM_FRONTEND_SRC the page's sources");

function listedEvents() {
  const text = readFileSync(listFile, "utf8");
  const body = text.match(/export const events = \[([\s\S]*?)\]/);
  assert.ok(body, `${listFile} holds the events array`);
  return [...body[1].matchAll(/"([^"]+)"/g)].map((m) => m[1]);
}

function sources(dir) {
  return readdirSync(dir).flatMap((name) => {
    const file = path.join(dir, name);
    if (statSync(file).isDirectory()) return sources(file);
    return /\.tsx?$/.test(name) ? [file] : [];
  });
}

function listenedEvents() {
  const heard = new Map();
  for (const file of sources(sourceDir))
    for (const m of readFileSync(file, "utf8").matchAll(/onEvent\(\s*"([^"]+)"/g))
      heard.set(m[1], path.relative(sourceDir, file));
  return heard;
}

test("every event in the program's list has a listener in the page", () => {
  const listed = listedEvents();
  assert.ok(listed.length > 0, "the list names events");
  const heard = listenedEvents();
  const unheard = listed.filter((name) => !heard.has(name));
  assert.deepEqual(unheard, [], `events without a listener: ${unheard.join(", ")}`);
  const unlisted = [...heard.keys()].filter((name) => !listed.includes(name));
  assert.deepEqual(unlisted, [], `listeners for events the program doesn't list: ${unlisted.join(", ")}`);
});
