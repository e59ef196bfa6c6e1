#!/usr/bin/env python3
"""calibre's own wireless-device driver sends many books to the daemon, as a
user's library of ten thousand books would: the seconds each thousand books
took (so that a book costs the same at the ten thousandth as at the tenth),
the daemon's peak memory (VmHWM) over the send, then a calibre without a
cache lists the card (every book must come back under the uuid calibre sent
it with) and the daemon's peak memory over that listing. A second run plants
the earlier version's metadata file of 24,000,000 short bad lines (48 MB) and
measures the daemon carrying it over.

    velmar-ravidura/bench/calibre_books_bench.py build/velmar-ravidura/velmar-ravidura [COUNT] [CARD]

COUNT defaults to 10,000; CARD (a folder, made inside for the books) to a
new folder under /tmp. Needs calibre-debug and root (a network namespace of
its own: calibre hears the discovery on its fixed ports).
"""
import os
import re
import shutil
import sys
import tempfile

from calibre_connection import connection




def matched(result, count):
    ok = 0
    for b in result['listed']:
        m = re.search(r'Book (\d{5})', b['lpath'])
        if m and b['uuid'] == '00000000-0000-4000-8000-%012d' % int(m.group(1)):
            ok += 1
    return ok, len(result['listed'])


def main():
    program = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    root = sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp(prefix='calibre-books-bench-')
    card = os.path.join(root, 'card')
    shutil.rmtree(card, ignore_errors=True)
    os.makedirs(os.path.join(card, 'books'))
    with open(os.path.join(card, 'name'), 'w') as f:
        f.write('Libra Bench\n')
    # calibre's own covers for a 240-pixel-high thumbnail are 10 to 30 kB.
    sent = connection(program, card, os.path.join(root, 'home'),
                      {'generate': {'count': count, 'bytes': 2000, 'cover_every': 1, 'cover_bytes': 15000,
                                    'tags_bytes': 300},
                       'timings': True})
    print('sent %d books in %.1f s (error: %s)' % (count, sent['send_seconds'], sent.get('send_error_details', 'none')))
    last = 0.0
    for n, t in sent['thousands']:
        print('  books %5d-%5d: %6.1f s' % (n - 999, n, t - last))
        last = t
    print('daemon peak memory over the send: %.1f MB' % (sent['daemon_peak_kb'] / 1024))
    listed = connection(program, card, os.path.join(root, 'home-new'), {})
    ok, total = matched(listed, count)
    print('a calibre without a cache: %d of %d books listed match their uuid (%.1f s for the connection); '
          'daemon peak memory %.1f MB' % (ok, total, listed['wall'], listed['daemon_peak_kb'] / 1024))
    db = os.path.join(card, 'books', '.velmar-calibre-books.sqlite')
    print('the store: %.1f MB' % (os.path.getsize(db) / 1e6))

    # The earlier file of 24,000,000 short bad lines, beside the records.
    with open(os.path.join(card, 'books', '.velmar-calibre-books.jsonl'), 'w') as f:
        f.write('{"format":"velmar-ravidura calibre books","version":1}\n')
        f.write('{\n' * 24000000)
    planted = connection(program, card, os.path.join(root, 'home-planted'), {})
    ok, total = matched(planted, count)
    with open(os.path.join(card, 'daemon.log')) as f:
        carried = [l.strip() for l in f if 'carried the metadata' in l]
    print('planted 48 MB of bad lines: %s; %d of %d match; daemon peak memory %.1f MB (%.1f s for the connection)' %
          (carried[0][:160] if carried else 'not carried', ok, total, planted['daemon_peak_kb'] / 1024,
           planted['wall']))


if __name__ == '__main__':
    main()
