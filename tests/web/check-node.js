// SPDX-License-Identifier: MIT
// Fails in one line when this Node is outside the range the locked test driver declares:
// npm's own engine warning is easy to miss, and the driver then fails far from the cause.
'use strict';
const fs = require('fs');
const path = require('path');

const lock = JSON.parse(fs.readFileSync(path.join(__dirname, 'package-lock.json'), 'utf8'));
const failures = [];
for (const [where, entry] of Object.entries(lock.packages || {})) {
  const range = entry.engines && entry.engines.node;
  if (!where || !range) continue;
  const name = where.replace(/^.*node_modules\//, '');
  const verdict = satisfies(process.versions.node, range);
  if (verdict === undefined) failures.push(`${name}@${entry.version} declares node "${range}", a range this check cannot read`);
  else if (!verdict) failures.push(`${name}@${entry.version} needs node ${range}`);
}
if (failures.length) {
  console.error(`tests/web: Node ${process.versions.node} cannot run the page's test driver: ${failures.join('; ')}`);
  process.exit(1);
}

// The ranges npm packages declare for engines: space-separated comparators, alternatives with ||.
function satisfies(version, range) {
  const v = parse(version);
  let any = false;
  for (const alternative of range.split('||')) {
    const parts = alternative.trim().split(/\s+/).filter(Boolean);
    let all = true;
    for (const part of parts) {
      const m = /^(>=|<=|>|<|=|\^|~)?v?(\d+)(?:\.(\d+|x|\*))?(?:\.(\d+|x|\*))?$/.exec(part);
      if (!m) return undefined;
      const want = [m[2], m[3], m[4]].map((p) => (p === undefined || p === 'x' || p === '*' ? 0 : Number(p)));
      const c = compare(v, want);
      // A bare partial version ("18", "18.2") stands for every version it is a prefix of.
      const op = m[1] || (m[3] === undefined ? '^' : m[4] === undefined ? '~' : '=');
      const ok = { '>=': c >= 0, '<=': c <= 0, '>': c > 0, '<': c < 0, '=': c === 0,
                   '^': c >= 0 && v[0] === want[0], '~': c >= 0 && v[0] === want[0] && v[1] === want[1] }[op];
      if (!ok) all = false;
    }
    if (all) any = true;
  }
  return any;
}

function parse(version) {
  return version.split('.').map((p) => parseInt(p, 10) || 0);
}

function compare(a, b) {
  for (let i = 0; i < 3; i++) if ((a[i] || 0) !== (b[i] || 0)) return (a[i] || 0) < (b[i] || 0) ? -1 : 1;
  return 0;
}
