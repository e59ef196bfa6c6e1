#!/usr/bin/env python3
"""The daemon over a card that already holds many books: calibre's own
wireless-device driver makes one whole connection (the handshake, the book
count and the list, the metadata of every book a calibre without a cache
asks for, a few books sent, the list again) while the card holds 1,000,
10,000 and 40,000 tiny books in folders of a hundred, each named in the
books index. For each count: the daemon's peak memory (VmHWM) over the
connection, the seconds the connection took and the seconds per thousand
books on the card; and the seconds the daemon took to make its first list
(from its "Connected" line to its "book(s) to offer" line), per thousand
books.

    velmar-ravidura/bench/calibre_card_bench.py build/velmar-ravidura/velmar-ravidura [COUNT...] [--card DIR]

COUNT defaults to 1000 10000 40000; DIR (a folder the cards are made in) to
a new folder under /dev/shm, so the books cost no disk. Needs calibre-debug
and root (a network namespace of its own: calibre hears the discovery on its
fixed ports).
"""
import os
import shutil
import sys
import tempfile

from calibre_connection import connection

SENT = 5


def make_card(card, count):
    shutil.rmtree(card, ignore_errors=True)
    books = os.path.join(card, 'books')
    os.makedirs(books)
    os.makedirs(os.path.join(card, 'data'))
    with open(os.path.join(card, 'name'), 'w') as f:
        f.write('Libra Bench\n')
    with open(os.path.join(card, 'index.tab'), 'w') as index:
        for i in range(count):
            folder = os.path.join(books, 'Author %03d' % (i // 100))
            if i % 100 == 0:
                os.makedirs(folder)
            path = os.path.join(folder, 'Title %06d - Author %03d.epub' % (i, i // 100))
            with open(path, 'wb') as f:
                f.write(b'%06d' % i)
            index.write('%s\t\t\t\t\t%d\tTitle %06d\tAuthor %03d\tSeries %03d\n' %
                        (path, i % 100 + 1, i, i // 100, i // 100))


def card_connection(program, card):
    return connection(program, card, os.path.join(card, 'home'),
                      {'generate': {'count': SENT, 'bytes': 2000, 'cover_every': 1, 'cover_bytes': 15000}})


def list_seconds(log_path):
    # The log's time stamps: "[ 15071.526] velmar-calibred: ...".
    connected = offered = None
    with open(log_path) as f:
        for line in f:
            stamp = float(line[1:line.index(']')])
            if connected is None and 'velmar-calibred: Connected to calibre' in line:
                connected = stamp
            if offered is None and ' book(s) to offer calibre' in line:
                offered = stamp
    return offered - connected if connected is not None and offered is not None else float('nan')


def main():
    args = sys.argv[1:]
    root = None
    if '--card' in args:
        at = args.index('--card')
        root = args[at + 1]
        del args[at:at + 2]
    program = os.path.abspath(args[0])
    counts = [int(a) for a in args[1:]] or [1000, 10000, 40000]
    root = root or tempfile.mkdtemp(prefix='calibre-card-bench-', dir='/dev/shm')
    for count in counts:
        card = os.path.join(root, 'card-%d' % count)
        make_card(card, count)
        r = card_connection(program, card)
        listed = len(r.get('listed', []))
        after = len(r.get('listed_after', []))
        ok = listed == count and after == count + SENT and not r.get('send_error')
        made = list_seconds(os.path.join(card, 'daemon.log'))
        print('%6d books: daemon peak %.1f MB; connection %.1f s, %.2f s per 1,000 books; the first list made in '
              '%.2f s, %.3f s per 1,000 books; listed %d, %d sent, listed again %d%s' %
              (count, r['daemon_peak_kb'] / 1024, r['wall'], r['wall'] / count * 1000, made, made / count * 1000, listed,
               len(r.get('sent', [])), after, '' if ok else ' (NOT WHAT CALIBRE SHOULD SEE: %s)' % r.get('send_error')),
              flush=True)
        shutil.rmtree(card, ignore_errors=True)


if __name__ == '__main__':
    main()
