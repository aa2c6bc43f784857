#!/usr/bin/env python3
"""The tools' manual for the package: tools/README.md as plain text with CR LF lines,
for Notepad and a command prompt.
   manual_text.py MARKDOWN REPOSITORY_ROOT > MANUAL.txt

Markdown as the repository writes it: headings, paragraphs, lists, pipe tables, fenced
code. What only a developer of the tools needs stays out, whatever the headings are:
- a section whose heading is followed by <!-- not in the package --> (with its
  subsections);
- a parenthesis that points into the source tree, "(`line/port_claim_win32.cpp`)";
- the build folder of a program's path, build/host/quorvane-host -> quorvane-host.
The same input gives the same bytes."""
import os
import re
import sys
import textwrap

WIDTH = 79
TABLE_WIDTH = 100
EXCLUDE = '<!-- not in the package -->'


def source_folders(root):
    """The repository's folders, and the tools' own: a path starting with one is a
    source path."""
    names = set()
    for base in (root, os.path.join(root, 'tools')):
        for entry in os.listdir(base):
            if os.path.isdir(os.path.join(base, entry)) and not entry.startswith('.'):
                names.add(entry)
    names.discard('bench')  # the package's own bench\ folder shares the name
    return names


class Text:
    def __init__(self, folders):
        names = '|'.join(sorted(re.escape(n) for n in folders))
        self.source_span = re.compile(r'`(?:%s)/[^`]*`|[\w./-]+\.(?:cpp|h|cmake|mk|sh|py|md)\b' % names)
        self.build_path = re.compile(r'\bbuild[\w.-]*/host/')

    def inline(self, text):
        text = self.build_path.sub('', text)
        # Parentheses that point into the source tree, and the space before them.
        def drop(m):
            return '' if self.source_span.search(m.group(0)) else m.group(0)
        text = re.sub(r' ?\((?:[^()`]|`[^`]*`)*\)', drop, text)
        text = re.sub(r'\[([^\]]*)\]\([^)]*\)', r'\1', text)
        text = re.sub(r'\*\*([^*]+)\*\*', r'\1', text)
        text = re.sub(r'`([^`]*)`', r'\1', text)
        return text.replace('\\|', '|')


def wrap(text, indent='', hanging=None):
    hanging = indent if hanging is None else hanging
    return textwrap.wrap(text, WIDTH, initial_indent=indent, subsequent_indent=hanging,
                         break_long_words=False, break_on_hyphens=False) or ['']


def cells(line):
    body = line.strip()
    body = body[1:] if body.startswith('|') else body
    body = body[:-1] if body.endswith('|') and not body.endswith('\\|') else body
    return [c.strip() for c in re.split(r'(?<!\\)\|', body)]


def table(rows, indent, text):
    head, body = [text.inline(c) for c in cells(rows[0])], [[text.inline(c) for c in cells(r)] for r in rows[2:]]
    columns = len(head)
    body = [r + [''] * (columns - len(r)) for r in body]
    widths = [max(len(r[i]) for r in [head] + body) for i in range(columns)]
    out = []
    if sum(widths) + 2 * (columns - 1) + len(indent) <= TABLE_WIDTH:
        for r in [head, ['-' * w for w in widths]] + body:
            out.append((indent + '  '.join(c.ljust(w) for c, w in zip(r, widths))).rstrip())
        return out
    # Too wide for a screen: each row a block, its cells by their column's name.
    for r in body:
        first = (head[0] + ': ' if head[0] else '') + r[0]
        out.extend(wrap(first, indent, indent + '    '))
        for name, value in zip(head[1:], r[1:]):
            if value:
                label = (name or '-') + ': '
                out.extend(wrap(label + value, indent + '    ', indent + '    ' + ' ' * len(label)))
        out.append('')
    return out[:-1]


def convert(lines, text):
    out = []
    skip_level = None
    i = 0
    paragraph = []
    para_indent = ''
    para_hanging = ''

    def flush():
        nonlocal paragraph
        if paragraph:
            out.extend(wrap(text.inline(' '.join(paragraph)), para_indent, para_hanging))
            paragraph = []

    while i < len(lines):
        line = lines[i]
        stripped = line.strip()
        heading = re.match(r'^(#+)\s+(.*)$', line)
        if heading:
            level = len(heading.group(1))
            if skip_level is not None and level > skip_level:
                i += 1
                continue
            skip_level = None
            following = next((l.strip() for l in lines[i + 1:] if l.strip()), '')
            if following == EXCLUDE:
                skip_level = level
                i += 1
                continue
            flush()
            title = text.inline(heading.group(2))
            if out and out[-1] != '':
                out.append('')
            out.append(title)
            if level <= 2:
                out.append(('=' if level == 1 else '-') * len(title))
            out.append('')
            i += 1
            continue
        if skip_level is not None:
            i += 1
            continue
        if stripped.startswith('<!--'):
            while '-->' not in lines[i]:
                i += 1
            i += 1
            continue
        if stripped.startswith('```'):
            flush()
            fence_indent = line[:len(line) - len(line.lstrip())]
            i += 1
            while i < len(lines) and not lines[i].strip().startswith('```'):
                code = lines[i][len(fence_indent):] if lines[i].startswith(fence_indent) else lines[i].lstrip()
                out.append((fence_indent + '    ' + text.build_path.sub('', code)).rstrip())
                i += 1
            i += 1
            out.append('')
            continue
        if stripped.startswith('|'):
            flush()
            indent = line[:len(line) - len(line.lstrip())]
            rows = []
            while i < len(lines) and lines[i].strip().startswith('|'):
                rows.append(lines[i])
                i += 1
            out.extend(table(rows, indent, text))
            out.append('')
            continue
        if not stripped:
            flush()
            if out and out[-1] != '':
                out.append('')
            i += 1
            continue
        item = re.match(r'^(\s*)- (.*)$', line)
        if item:
            flush()
            para_indent, para_hanging = item.group(1) + '- ', item.group(1) + '  '
            paragraph = [item.group(2)]
        elif paragraph:
            paragraph.append(stripped)
        else:
            para_indent = para_hanging = line[:len(line) - len(line.lstrip())]
            paragraph = [stripped]
        i += 1
    flush()
    while out and out[-1] == '':
        out.pop()
    return out


def main():
    markdown, root = sys.argv[1], sys.argv[2]
    with open(markdown, encoding='utf-8') as f:
        lines = f.read().splitlines()
    out = convert(lines, Text(source_folders(root)))
    # A byte order mark, so that Notepad on any Windows reads the UTF-8 (°C, ±).
    sys.stdout.buffer.write(('\ufeff' + '\r\n'.join(out) + '\r\n').encode('utf-8'))


if __name__ == '__main__':
    main()
