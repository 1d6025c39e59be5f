// Writes the General display table: one line per value, "<value>\t<text>", where <value> is the
// double's shortest text and <text> is what the General formatter of the `ssf` npm package shows.
// Run once from a scratch folder where `npm install ssf` was done:
//   NODE_PATH=/tmp/ssf/node_modules node scripts/make-general-table.js \
//       > ExcelEngine/tests/testdata/numberformat/general-reference.tsv
'use strict';
const SSF = require('ssf');

// A fixed-seed generator (mulberry32), so the table is the same on every run.
let seed = 20240601;
function random() {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = seed;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
function randomInt(n) { return Math.floor(random() * n); }

const values = new Set();
const add = (v) => { if (Number.isFinite(v)) values.add(v); };

// Hand-picked boundaries of the plain and scientific forms.
for (const v of [0, 1, -1, 0.5, 0.1, 0.0001, 0.00009999, 0.00001, 0.000012345678, 1e-9, 1e-10,
                 99999999999, 99999999999.4, 99999999999.5, 1e11, 1e10, 9999999999.5,
                 123456789012, 1e15, 1e16, 1e300, 2.5, 1 / 3, 2 / 3, 12345678901.5, 0.1 + 0.2,
                 1234567.891, 1.2345e-6, 5e-324, 1.7976931348623157e308]) {
    add(v);
    add(-v);
}
// Decimal mantissas of 1 to 17 digits at magnitudes 1e-12 to 1e16.
for (let i = 0; i < 2400; ++i) {
    const digits = 1 + randomInt(17);
    let mantissa = String(1 + randomInt(9));
    for (let d = 1; d < digits; ++d)
        mantissa += String(randomInt(10));
    const exponent = -12 + randomInt(29);
    const v = Number(mantissa[0] + '.' + mantissa.slice(1) + 'e' + exponent);
    add(random() < 0.3 ? -v : v);
}
// Quotients, as formulas leave them.
for (let i = 0; i < 400; ++i)
    add((1 + randomInt(100000)) / (1 + randomInt(997)));
// Integers of every length.
for (let i = 0; i < 300; ++i)
    add(Math.floor(random() * Math.pow(10, 1 + randomInt(15))));

for (const v of values)
    process.stdout.write(String(v) + '\t' + SSF.format('General', v) + '\n');
