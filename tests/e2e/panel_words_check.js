// Checks the panel script's key map and the words it sends against the relay's reading of them.
// Prints "N passed, 0 failed" or the first differences.
"use strict";
const panel = require(process.argv[2]);
const failures = [];
let passed = 0;
function expect(what, got, wanted) {
  if (got === wanted) ++passed;
  else failures.push(`${what}: ${got} for ${wanted}`);
}

// DOM key code to scan code; above 100 the extended key.
const chrome = panel.keyMap(true);
const cases = {
  65: 30, 81: 16, 90: 44, 77: 50, 76: 38, 49: 2, 57: 10, 48: 11, 189: 12, 187: 13, 219: 26, 221: 27,
  186: 39, 222: 40, 192: 41, 220: 43, 188: 51, 190: 52, 191: 53, 27: 1, 8: 14, 9: 15, 13: 28, 32: 57,
  20: 58, 144: 69, 145: 70, 112: 59, 121: 68, 122: 87, 123: 88, 16: 42, 17: 29, 18: 56, 96: 82, 97: 79,
  98: 80, 99: 81, 100: 75, 101: 76, 102: 77, 103: 71, 104: 72, 105: 73, 110: 83, 106: 55, 109: 74,
  107: 78, 111: 153, 45: 182, 46: 183, 36: 171, 35: 179, 33: 173, 34: 181, 37: 175, 38: 172, 39: 177,
  40: 180, 44: 155, 19: 169, 91: 191, 92: 192, 93: 193,
};
for (const [key, code] of Object.entries(cases)) expect(`Chrome key ${key}`, chrome[key], code);
expect("Chrome key 61", chrome[61], undefined);
const other = panel.keyMap(false);
expect("other key 109 (minus)", other[109], 12);
expect("other key 61 (equals)", other[61], 13);
expect("other key 59 (semicolon)", other[59], 39);

// Words: pointer x in bits 16-30, y in 0-14, bit 15 pressed; keys with bits 31, 30 and 29.
const bytes = (word) => Array.from(panel.wordBytes(word)).join(",");
expect("pointer word", bytes(panel.pointerWord(799, 599, true)), "87,130,31,3");
expect("pointer clamped below 0", panel.pointerWord(-5, -1, false), 0);
expect("pointer clamped above", panel.pointerWord(40000, 40000, true), 0x7fffffff);
expect("scan word pressed", bytes(panel.scanWord(172, true)), "172,0,0,224");
expect("scan word released", bytes(panel.scanWord(30, false)), "30,0,0,192");
const [r, g, b] = panel.expand565(0xf81f);
expect("expanded magenta", `${r},${g},${b}`, "255,0,255");
expect("expanded grey", panel.expand565(0x8410).join(","), "132,130,132");

for (const failure of failures) console.log(failure);
console.log(`${passed} passed, ${failures.length} failed`);
process.exit(failures.length ? 1 : 0);
