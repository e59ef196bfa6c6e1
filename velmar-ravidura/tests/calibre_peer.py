# Plays calibre against the daemon: calibre's own wireless-device driver,
# run by calibre-debug, on a fixed port on loopback.
#
#   calibre-debug -e calibre_peer.py CONFIG.json
#
# CONFIG: "port" (the driver's fixed TCP port), "password" (calibre's
# wireless-device password, may be empty), "daemon" (the daemon's command
# line, started once the driver listens; absent: the test runs the daemon
# itself and the script waits for it), "book" (a file to send),
# "daemon_log" (where the daemon's standard error goes), "watch_after_eject"
# (seconds to watch for the daemon coming back after an eject, then stop it
# with SIGTERM; 0 or absent: the daemon runs one cycle only). Prints one JSON
# object with what calibre saw as its last line; exits 0 when the script
# itself ran to its end.
import io
import json
import signal
import socket
import subprocess
import sys
import time
import traceback

# The whole exchange is short: a hang is a failure, not a wait.
signal.alarm(120)

config = json.loads(open(sys.argv[1]).read())

import calibre.devices.smart_device_app.driver as driver_module

# No mDNS announcements: nothing may leave loopback.
driver_module.publish_zeroconf = lambda *a, **k: None
driver_module.unpublish_zeroconf = lambda *a, **k: None

from calibre.devices.errors import OpenFailed
from calibre.devices.smart_device_app.driver import SMART_DEVICE_APP
from calibre.ebooks.metadata.book.base import Metadata
from calibre.library.field_metadata import FieldMetadata


class LoopbackDriver(SMART_DEVICE_APP):
    # The listening socket on 127.0.0.1 only; the broadcast socket hears the
    # loopback device only (a broadcast is never addressed to 127.0.0.1).
    def _attach_to_port(self, sock, port):
        try:
            if sock.type == socket.SOCK_DGRAM:
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_BINDTODEVICE, b'lo')
                sock.bind(('', port))
            else:
                sock.bind(('127.0.0.1', port))
        except OSError:
            return 0
        return port


result = {'connected': False}
daemon = None
try:
    d = LoopbackDriver(None)
    d.startup()
    d.set_option('password', config['password'])
    d.set_option('use_fixed_port', True)
    d.set_option('port_number', str(config['port']))
    message = d.start_plugin()
    result['start_message'] = message
    if not d.is_running():
        raise RuntimeError('the driver did not start: %r' % message)

    if 'daemon' in config:
        with open(config['daemon_log'], 'wb') as log:
            daemon = subprocess.Popen(config['daemon'], stderr=log)

    # A daemon the test started may be in the middle of a pause.
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and d.detect_managed_devices([]) is None:
        time.sleep(0.2)
    result['connected'] = d.is_connected
    if not d.is_connected:
        raise RuntimeError('the daemon did not connect')

    d.set_progress_reporter(None)
    try:
        result['opened'] = bool(d.open(None, 'velmar-test-library'))
    except OpenFailed:
        result['opened'] = False
        result['open_failed'] = True
    if result['opened']:
        name, device_version, version, _, info = d.get_device_information()
        result['device_name'] = name
        result['device_store_uuid'] = info['main']['device_store_uuid']
        d.set_library_info('Velmar test library', 'velmar-test-library', FieldMetadata())
        result['total_space'] = d.total_space()[0]
        result['free_space'] = d.free_space()[0]

        def listing():
            return sorted((b.lpath, b.title, list(b.authors), b.size) for b in d.books())

        result['books_before'] = listing()

        mi = Metadata('Sent Book', ['Test Author'])
        mi.uuid = '6b1a0c64-0000-4000-8000-000000000001'
        sent = d.upload_books([config['book']], ['Sent Book - Test Author.epub'], metadata=[mi])
        result['sent'] = sent
        lpath = sent[0][0]
        result['books_after_send'] = listing()

        fetched = io.BytesIO()
        d.get_file(lpath, fetched)
        with open(config['book'], 'rb') as f:
            result['fetched_identical'] = fetched.getvalue() == f.read()
        result['fetched_size'] = len(fetched.getvalue())

        d.delete_books([lpath])
        result['books_after_delete'] = listing()
        d.eject()
        watch = config.get('watch_after_eject', 0)
        if watch and daemon is not None:
            # A device told to leave stays away for its retry time.
            deadline = time.monotonic() + watch
            came_back = False
            while time.monotonic() < deadline and not came_back:
                came_back = d.detect_managed_devices([]) is not None
                time.sleep(0.2)
            result['came_back_after_eject'] = came_back
            stop_started = time.monotonic()
            daemon.send_signal(signal.SIGTERM)
            result['daemon_status'] = daemon.wait(timeout=30)
            result['seconds_to_stop'] = time.monotonic() - stop_started
except Exception:
    result['exception'] = traceback.format_exc()
finally:
    try:
        d._shutdown()
    except Exception:
        pass
    if daemon is not None and 'daemon_status' not in result:
        try:
            result['daemon_status'] = daemon.wait(timeout=30)
        except subprocess.TimeoutExpired:
            daemon.kill()
            result['daemon_status'] = 'hung'

print(json.dumps(result))
