// Feeds a stream written by tools/panel_stream to the panel script's decoder, message by message,
// and compares its picture with the expected one after each. Prints "N syncs, pictures equal".
"use strict";
const fs = require("fs");
const [script, streamFile] = process.argv.slice(2);
const panel = require(script);
const data = fs.readFileSync(streamFile);
const viewer = new panel.ImageProtocol();
let at = 0;
let messages = 0;
while (at < data.length) {
  const type = String.fromCharCode(data[at]);
  const length = data.readUInt32LE(at + 1);
  const bytes = new Uint8Array(data.buffer, data.byteOffset + at + 5, length);
  at += 5 + length;
  if (type === "M") {
    viewer.feed(bytes, 0);
    if (!viewer.run()) {
      console.log(`decoder lost the stream at message ${messages}`);
      process.exit(1);
    }
    ++messages;
    if (viewer.syncs !== messages) {
      console.log(`decoder at sync ${viewer.syncs} after message ${messages}`);
      process.exit(1);
    }
  } else if (type === "H") {
    let hash = 2166136261;
    for (const pixel of viewer.pixels) {
      hash = Math.imul(hash ^ (pixel & 255), 16777619) >>> 0;
      hash = Math.imul(hash ^ (pixel >>> 8), 16777619) >>> 0;
    }
    if (hash !== data.readUInt32LE(at - 4)) {
      console.log(`picture differs after sync ${viewer.syncs}`);
      process.exit(1);
    }
  } else if (type === "P") {
    const expected = new Uint16Array(length / 2);
    for (let i = 0; i < expected.length; ++i) expected[i] = bytes[2 * i] | (bytes[2 * i + 1] << 8);
    const shown = viewer.pixels;
    for (let i = 0; i < expected.length; ++i) {
      if (shown[i] !== expected[i]) {
        console.log(`pixel ${i} differs after sync ${viewer.syncs}: ${shown[i]} for ${expected[i]}`);
        process.exit(1);
      }
    }
  }
}
console.log(`${viewer.syncs} syncs, pictures equal, last sync number ${viewer.sync}`);
