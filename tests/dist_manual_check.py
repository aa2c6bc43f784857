#!/usr/bin/env python3
"""The package's manual holds every section of tools/README.md and every row of its
tables (the [unit] parameters, the terminal programs), but the sections marked
<!-- not in the package -->. For tests/dist_test.sh.
   dist_manual_check.py MARKDOWN MANUAL"""
import re, sys
markdown = open(sys.argv[1], encoding='utf-8').read().splitlines()
manual = open(sys.argv[2], encoding='utf-8-sig').read().replace('\r\n', '\n')
# Where a table's row starts: at a line's start, after its column's name in the form
# for wide tables.
starts = [re.sub(r'^\s*(?:[^:]+: )?', '', l) for l in manual.split('\n')] + [l.strip() for l in manual.split('\n')]
def plain(t):
    return re.sub(r'`([^`]*)`', r'\1', re.sub(r'\*\*([^*]+)\*\*', r'\1', t)).replace('\\|', '|').strip()
missing, skip = [], None
for i, line in enumerate(markdown):
    h = re.match(r'^(#+)\s+(.*)$', line)
    if h:
        level = len(h.group(1))
        if skip is not None and level > skip:
            continue
        skip = None
        following = next((l.strip() for l in markdown[i + 1:] if l.strip()), '')
        if following == '<!-- not in the package -->':
            skip = level
        elif plain(h.group(2)) + '\n' not in manual:
            missing.append('heading ' + plain(h.group(2)))
    elif skip is None and line.strip().startswith('|') and not re.match(r'^\s*\|[-| ]+\|\s*$', line):
        first = plain(re.split(r'(?<!\\)\|', line.strip())[1])
        if first and '/' not in first and not any(l.startswith(first[:20]) for l in starts):
            missing.append('table row ' + first)
for m in missing:
    print('  MANUAL.txt has no ' + m)
sys.exit(1 if missing else 0)
