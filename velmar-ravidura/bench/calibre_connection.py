"""One whole connection of calibre's own wireless-device driver to the
daemon, for the benchmarks: the daemon over the card in `card`, driven by the
tests' calibre_sync.py with its settings in card/sync.json (`extra` added to
them) and calibre's own folders under `home`, in a network namespace of its
own (calibre hears the discovery on its fixed ports). What calibre_sync.py
wrote of the connection, with the seconds it took as 'wall'.
"""
import json
import os
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SYNC = os.path.join(HERE, '..', 'tests', 'calibre_sync.py')


def connection(program, card, home, extra):
    config = {
        'daemon': [program, '--books', os.path.join(card, 'books'), '--index', os.path.join(card, 'index.tab'),
                   '--data', os.path.join(card, 'data'), '--state', os.path.join(card, 'run/state.txt'),
                   '--drive', os.path.join(card, 'drive.json'), '--name', os.path.join(card, 'name'),
                   '--bind', '127.0.0.1', '--once'],
        'daemon_log': os.path.join(card, 'daemon.log'),
        'result': os.path.join(card, 'result.json'),
        'alarm': 7200,
    }
    config.update(extra)
    with open(os.path.join(card, 'sync.json'), 'w') as f:
        json.dump(config, f)
    env = dict(os.environ, CALIBRE_CONFIG_DIRECTORY=os.path.join(home, 'config'),
               CALIBRE_CACHE_DIRECTORY=os.path.join(home, 'cache'), HOME=home)
    os.makedirs(home, exist_ok=True)
    started = time.monotonic()
    subprocess.run(['unshare', '-n', 'sh', '-c', 'ip link set lo up && exec "$@"', 'sh', 'calibre-debug', '-e', SYNC,
                    os.path.join(card, 'sync.json')], env=env, stdout=subprocess.DEVNULL, check=True)
    with open(config['result']) as f:
        result = json.load(f)
    result['wall'] = time.monotonic() - started
    if 'exception' in result:
        raise SystemExit(result['exception'])
    return result
