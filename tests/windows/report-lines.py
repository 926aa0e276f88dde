#!/usr/bin/env python3
"""The end-to-end run's checks of the saved report against the console (tests/windows/e2e.sh).

  report-lines.py unread REPORT            every "not read" on a fact line carries its code
  report-lines.py screen REPORT CONSOLE    the console's screen part is the report's, line for line
  report-lines.py plants REPORT CONSOLE    each check fails on this run's texts with its fault planted

Each prints what it found (nothing when the check holds) and exits 1 when the check fails."""
import re
import sys

# The console's width (e2e.sh's stty): Wine's console breaks a longer line there.
COLUMNS = 200
CODE = re.compile(r'not read \((?:[a-z_]+|sql_error=-?[0-9]+|error=[A-Za-z0-9_.`]+)\)')
# Where the report's own words say "not read" with no code: the Time line's zone when Setup's
# findings were not read and its clock offset; the name tags, which the check never reads.
UNCODED = [
    re.compile(r'^  Time        not read(?=;)'),
    re.compile(r'; clock offset not read$'),
    re.compile(r'^  Name tags   not read \(they are part of patient names\)'),
]


def report_lines(text):
    lines = text.split('\r\n')
    if lines and lines[-1] == '':
        lines.pop()
    return lines


def fact_lines(lines):
    """The FACTS and SETUP FACTS sections' labelled lines."""
    inside = False
    for line in lines:
        if line == 'FACTS':
            inside = True
        elif line == 'DETAIL (for Kavori)':
            inside = False
        elif inside and line.startswith('  ') and len(line) > 14 and line[2] != ' ':
            yield line


def unread_without_code(lines):
    found = []
    for line in fact_lines(lines):
        rest = line
        for pattern in UNCODED:
            rest = pattern.sub('', rest)
        if 'not read' in CODE.sub('', rest):
            found.append(line)
    return found


def screen_part(lines):
    """The report's lines before the part in this file only (setup facts) or the DETAIL section."""
    part = []
    for line in lines:
        if line in ('SETUP FACTS (in this file only)', 'DETAIL (for Kavori)'):
            break
        part.append(line)
    return part


def console_screen(console, first):
    """The console's lines from the report's first line to the closing lines, each line Wine's
    console broke at its width joined again."""
    joined = []
    carry = None
    for line in console:
        line = line if carry is None else carry + line
        carry = line if len(line) % COLUMNS == 0 and len(line) > 0 else None
        if carry is None:
            joined.append(line)
    if carry is not None:
        joined.append(carry)
    if first not in joined:
        return []
    part = []
    for line in joined[joined.index(first):]:
        if line.startswith('Saved ') or line.startswith('The report could not be saved'):
            break
        part.append(line)
    return part


def screen_differences(lines, console):
    report = screen_part(lines)
    shown = console_screen(console, report[0] if report else '')
    for i in range(max(len(report), len(shown))):
        r = report[i] if i < len(report) else '(no line)'
        c = shown[i] if i < len(shown) else '(no line)'
        if r != c:
            return ['line %d: report %r, console %r' % (i + 1, r, c)]
    return []


def read(path, console=False):
    with open(path, 'rb') as f:
        text = f.read().decode('utf-8', 'replace')
    if text.startswith('\ufeff'):
        text = text[1:]
    return text.split('\n') if console else report_lines(text)


def plants(lines, console):
    """Each check's fault planted in this run's own texts; the check must name it."""
    failed = 0
    unread = [i for i, line in enumerate(lines) if CODE.search(line) and line in set(fact_lines(lines))]
    cases = []
    if unread:
        planted = list(lines)
        planted[unread[0]] = CODE.sub('not read', planted[unread[0]], count=1)
        cases.append(('a fact line "not read" without its code', unread_without_code(planted)))
    facts = lines.index('FACTS') if 'FACTS' in lines else -1
    if facts >= 0:
        moved = list(console)
        at = moved.index('FACTS')
        moved[at + 1], moved[at + 2] = moved[at + 2], moved[at + 1]
        cases.append(('two console fact lines in the other order', screen_differences(lines, moved)))
        short = [line for line in console if line != lines[facts + 1]]
        cases.append(('a fact line missing from the console', screen_differences(lines, short)))
    for name, found in cases:
        if found:
            print('ok plant, %s: %s' % (name, found[0]))
        else:
            print('FAIL plant, %s: the check did not name it' % name)
            failed += 1
    if len(cases) < 3:
        print('FAIL plants: this run has no coded "not read" fact line or no FACTS section to plant in')
        failed += 1
    return failed


def main():
    what = sys.argv[1]
    lines = read(sys.argv[2])
    if what == 'unread':
        found = unread_without_code(lines)
    elif what == 'screen':
        found = screen_differences(lines, [l.rstrip('\r') for l in read(sys.argv[3], console=True)])
    else:
        sys.exit(1 if plants(lines, [l.rstrip('\r') for l in read(sys.argv[3], console=True)]) else 0)
    for line in found:
        print(line)
    sys.exit(1 if found else 0)


if __name__ == '__main__':
    main()
