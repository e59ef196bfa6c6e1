# calibre's own wireless-device driver, driven as calibre's device manager
# drives it, against the daemon: one connection of a calibre user's, whose
# books calibre must recognise.
#
#   calibre-debug -e calibre_sync.py CONFIG.json
#
# CONFIG: "daemon" (the daemon's command line, started once the driver
# listens), "daemon_log" (its standard error), "send" (books to send: each
# "file", "id", "uuid", "title", "authors", "author_sort", "series",
# "series_index", "tags", "languages", "last_modified" (seconds), "thumbnail"
# (bytes of a cover, as text; absent: none)), "again" (one book of "send"'s
# form sent once more after the listing, with the metadata changed),
# "password" (calibre's wireless-device password), "library" (calibre
# id to the value of its read column "#read": calibre then syncs that
# column with the device's books, "known" (books of "send"'s form) giving
# each uuid's calibre id), "record" (a file the
# exchange is written to, one message a line: "> " what calibre sent, "< "
# what it received, raw book bytes as their count), "generate" (books made
# here and sent after "send"'s: "count", "bytes" of each file, "tags_bytes"
# of tags in each record, a cover of "cover_bytes" on every "cover_every"th
# book; book i is "Book {i:05}" with the uuid 00000000-0000-4000-8000-{i:012}),
# "timings" (the seconds at every thousandth book sent, in "thousands"),
# "result" (a file the JSON object is written to as well),
# "kill_at" (the daemon is killed with SIGKILL once it says it took that
# book), "alarm" (seconds the whole run may take; 120 when absent).
#
# A send calibre gives up (the device refused a book, or went away) is
# said in "send_error"; the listing after it still runs when the
# connection is there.
#
# The driver listens on an ephemeral loopback port and hears the
# discovery broadcast on calibre's own ports; the test runs it in a network
# namespace of its own. Prints one JSON object with what calibre saw as its
# last line.
import datetime
import io
import json
import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time
import traceback

config = json.loads(open(sys.argv[1]).read())
signal.alarm(int(config.get('alarm', 120)))  # a hang is a failure, not a wait

import calibre.devices.smart_device_app.driver as driver_module

driver_module.publish_zeroconf = lambda *a, **k: None
driver_module.unpublish_zeroconf = lambda *a, **k: None

from calibre.devices.errors import OpenFailed
from calibre.devices.smart_device_app.driver import SMART_DEVICE_APP
from calibre.ebooks.metadata.book.base import Metadata
from calibre.library.field_metadata import FieldMetadata

record = []
debug_lines = []


class LoopbackDriver(SMART_DEVICE_APP):
    def _attach_to_port(self, sock, port):
        try:
            if sock.type == socket.SOCK_DGRAM:
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_BINDTODEVICE, b'lo')
                sock.bind(('', port))
                return port
            sock.bind(('127.0.0.1', 0))  # ephemeral: no port is taken from others
            return sock.getsockname()[1]
        except OSError:
            return 0

    def _debug(self, *args):
        debug_lines.append(' '.join(str(a) for a in args))

    # The exchange, as calibre's side of the socket sees it.
    def _send_byte_string(self, sock, s):
        m = re.match(rb'^(\d+)(\[.*)$', s, re.S)
        if m and int(m.group(1)) == len(m.group(2)):
            record.append('> ' + m.group(2).decode('utf-8'))
        else:
            record.append('> %d bytes' % len(s))
        return SMART_DEVICE_APP._send_byte_string(self, sock, s)

    _in_frame = False

    def _read_string_from_net(self):
        self._in_frame = True
        try:
            v = SMART_DEVICE_APP._read_string_from_net(self)
        finally:
            self._in_frame = False
        record.append('< ' + v.decode('utf-8') if v else '< (nothing)')
        return v

    def _read_binary_from_net(self, length):
        v = SMART_DEVICE_APP._read_binary_from_net(self, length)
        if not self._in_frame:
            record.append('< %d bytes' % len(v))
        return v


# calibre's Yes/No column "#read" as its library describes it.
READ_COLUMN = {
    'table': 'custom_column_1', 'column': 'value', 'datatype': 'bool', 'is_multiple': {},
    'kind': 'field', 'name': 'Read', 'search_terms': ['#read'], 'label': 'read', 'colnum': 1,
    'display': {}, 'is_custom': True, 'is_category': False, 'link_column': 'value',
    'category_sort': 'value', 'is_csp': False, 'is_editable': True, 'rec_index': 22,
}


class Library:
    # What synchronize_with_db asks of calibre's library: the read column's
    # description, its value per book, and the changes it makes.
    def __init__(self, values):
        self.values = dict(values)
        self.changes = []
        library = self

        class FieldMetadata:
            def custom_field_metadata(self):
                return {'#read': dict(READ_COLUMN)}

        class NewApi:
            def field_for(self, field, book_id, default_value=None):
                return library.values.get(book_id, default_value)

            def set_field(self, field, values):
                for book_id, value in values.items():
                    library.values[book_id] = value
                    library.changes.append([book_id, value])
                return set(values)

        self.field_metadata = FieldMetadata()
        self.new_api = NewApi()


def metadata_of(b):
    mi = Metadata(b['title'], b['authors'])
    mi.uuid = b['uuid']
    mi.id = b['id']
    mi.author_sort = b.get('author_sort', '')
    if b.get('series'):
        mi.series = b['series']
        mi.series_index = b.get('series_index', 1.0)
    mi.tags = b.get('tags', [])
    mi.languages = b.get('languages', [])
    mi.last_modified = datetime.datetime.fromtimestamp(b['last_modified'], datetime.timezone.utc)
    if b.get('thumbnail'):
        mi.thumbnail = (120, 160, b['thumbnail'].encode('utf-8'))
    if 'read' in b:
        column = dict(READ_COLUMN)
        column['#value#'] = b['read']
        mi.set_user_metadata('#read', column)
    return mi


def seen(book):
    thumb = book.get('thumbnail', None)
    return {
        'lpath': book.lpath,
        'uuid': book.uuid,
        'title': book.title,
        'authors': list(book.authors),
        'author_sort': book.author_sort,
        'series': book.series,
        'series_index': book.series_index,
        'tags': list(book.tags),
        'languages': list(book.languages),
        'last_modified': book.last_modified.isoformat() if book.last_modified else None,
        'is_read': book.get('_is_read_', 'absent'),
        'last_read_date': str(book.get('_last_read_date_', None)),
        'thumbnail': thumb[2].decode('utf-8') if thumb else None,
        'size': book.size,
    }


def generated(g, folder):
    os.makedirs(folder, exist_ok=True)
    books = []
    for i in range(g['count']):
        path = os.path.join(folder, 'g%05d.epub' % i)
        if not os.path.exists(path):
            with open(path, 'wb') as f:
                f.write((b'%05d ' % i) * max(1, g.get('bytes', 600) // 6))
        b = {'file': path, 'id': 1000 + i, 'uuid': '00000000-0000-4000-8000-%012d' % i,
             'title': 'Book %05d' % i, 'authors': ['Ana Ferro'], 'author_sort': 'Ferro, Ana',
             'last_modified': 1700000000 + i, 'tags': [], 'languages': ['eng']}
        if g.get('tags_bytes'):
            b['tags'] = ['%05d-%s' % (j, 'x' * 94) for j in range(g['tags_bytes'] // 100)]
        if g.get('cover_every') and i % g['cover_every'] == 0:
            b['thumbnail'] = ('%05d' % i) + 'A' * (g['cover_bytes'] - 5)
        books.append(b)
    return books


def kill_when_taken(daemon, log_path, n):
    # The daemon's own line for book n: once it is in the log, the book is
    # on the card and calibre has been told so.
    wanted = ('took book %d of ' % n).encode()
    while daemon.poll() is None:
        try:
            with open(log_path, 'rb') as f:
                if wanted in f.read():
                    daemon.send_signal(signal.SIGKILL)
                    return
        except OSError:
            pass
        time.sleep(0.05)


def peak_kb(pid):
    try:
        for line in open('/proc/%d/status' % pid):
            if line.startswith('VmHWM:'):
                return int(line.split()[1])
    except OSError:
        pass
    return None


result = {}
daemon = None
d = None
try:
    d = LoopbackDriver(None)
    d.startup()
    d.set_option('password', config.get('password', ''))
    d.set_option('use_fixed_port', True)
    d.set_option('port_number', '0')
    message = d.start_plugin()
    if not d.is_running():
        raise RuntimeError('the driver did not start: %r' % message)
    with open(config['daemon_log'], 'wb') as log:
        daemon = subprocess.Popen(config['daemon'], stderr=log)
    if 'kill_at' in config:
        threading.Thread(target=kill_when_taken, args=(daemon, config['daemon_log'], config['kill_at']),
                         daemon=True).start()
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and d.detect_managed_devices([]) is None:
        time.sleep(0.2)
    if not d.is_connected:
        raise RuntimeError('the daemon did not connect')

    # What calibre's device manager does on a connection, in its order.
    # The time each thousandth book was sent, for the benchmark.
    thousands = []
    started_sending = [None]

    def progress(fraction, *text):
        if started_sending[0] is not None and sends_count[0]:
            n = int(round(fraction * sends_count[0]))
            if n % 1000 == 0 and n and (not thousands or thousands[-1][0] != n):
                thousands.append([n, time.monotonic() - started_sending[0]])

    sends_count = [0]
    d.set_progress_reporter(progress if config.get('timings') else None)
    try:
        result['opened'] = bool(d.open(None, 'velmar-test-library'))
    except OpenFailed:
        result['opened'] = False
        raise SystemExit
    d.get_device_information()
    d.set_library_info('Velmar test library', 'velmar-test-library', FieldMetadata())
    d.total_space()
    d.free_space()
    booklist = d.books()
    result['listed'] = sorted((seen(b) for b in booklist), key=lambda b: b['lpath'])
    result['cache_removed'] = [l for l in debug_lines if l.startswith('removed ') and 'from caches' in l]

    sends = config.get('send', [])
    if 'generate' in config:
        sends = sends + generated(config['generate'], os.path.join(os.path.dirname(config['daemon_log']), 'generated'))
    if sends:
        mis = [metadata_of(b) for b in sends]
        names = ['%s - %s_%d.epub' % (b['title'], b['authors'][0], b['id']) for b in sends]
        sends_count[0] = len(sends)
        started_sending[0] = time.monotonic()
        try:
            locations = d.upload_books([b['file'] for b in sends], names, metadata=mis)
        except Exception as e:
            result['send_error'] = getattr(e, 'msg', None) or getattr(e, 'desc', None) or str(e)
            result['send_error_details'] = str(getattr(e, 'details', ''))
            locations = None
        result['thousands'] = list(thousands)
        result['send_seconds'] = time.monotonic() - started_sending[0]
        started_sending[0] = None  # calibre's later steps report progress too
        if locations is not None:
            result['sent'] = [list(x) for x in locations]
            d.add_books_to_metadata(locations, mis, [booklist, None, None])
            d.sync_booklists([booklist, None, None])
        elif daemon.poll() is not None:
            raise SystemExit
    if 'again' in config:
        b = config['again']
        mi = metadata_of(b)
        location = d.upload_books([b['file']], ['%s - %s_%d.epub' % (b['title'], b['authors'][0], b['id'])],
                                  metadata=[mi])
        result['again'] = [list(x) for x in location]
        d.add_books_to_metadata(location, [mi], [booklist, None, None])
        d.sync_booklists([booklist, None, None])
    # calibre's sync of the read column, book by book, with the library's
    # values ("library": calibre id and value of each book).
    if 'library' in config:
        library = Library({int(k): v for k, v in config['library'].items()})
        by_uuid = {b['uuid']: b['id'] for b in config.get('known', [])}
        first = True
        for book in booklist:
            if book.uuid in by_uuid:
                d.synchronize_with_db(library, by_uuid[book.uuid], book, first)
                first = False
        result['library_changes'] = library.changes
    # calibre lists the device again as on its next connection.
    debug_lines.clear()
    after = d.books()
    result['listed_after'] = sorted((seen(b) for b in after), key=lambda b: b['lpath'])
    result['cache_removed_after'] = [l for l in debug_lines if l.startswith('removed ') and 'from caches' in l]
    result['asked_for_metadata'] = [l for l in debug_lines if l.startswith('caching. Need count from device')]
    result['daemon_peak_kb'] = peak_kb(daemon.pid)
    d.eject()
    result['daemon_status'] = daemon.wait(timeout=30)
except SystemExit:
    pass
except Exception:
    result['exception'] = traceback.format_exc()
finally:
    try:
        if d is not None:
            d._shutdown()
    except Exception:
        pass
    if daemon is not None and 'daemon_status' not in result:
        try:
            result['daemon_status'] = daemon.wait(timeout=30)
        except subprocess.TimeoutExpired:
            daemon.kill()
            result['daemon_status'] = 'hung'
    if 'record' in config:
        with open(config['record'], 'w') as f:
            f.write('\n'.join(record) + '\n')

# calibre's own complaints about the device: what it logs when an answer
# it waits for does not come, or comes wrong.
result['complaints'] = [l for l in debug_lines if 'protocol error' in l or 'exception' in l]
if 'result' in config:
    # Large results (covers of hundreds of books) go whole to a file.
    with open(config['result'], 'w') as f:
        f.write(json.dumps(result))
print(json.dumps(result))
