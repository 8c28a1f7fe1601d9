#!/usr/bin/env python3
"""Install benchmark: `install_assembly` through vellora-cli against nginx on
127.0.0.1, cold (empty game directory) and warm (everything present), beside
the same transfer done by `curl --parallel`, `aria2c -j8` and the same
verification done by `openssl dgst -sha256` in two processes.

    bench/install/run.py --cli build/release/vellora-cli [--preset full|small] [--work DIR]
    bench/install/run.py --cli ... --link slow [--rtt-ms 40] [--rate-mbit 200]

On loopback three more cold installs measure fail-over: the manifest's
addresses on a primary host and FILE_MIRRORS naming a mirror (nginx on a
second port), with the primary healthy, refusing connections (nothing
listens on its port) and stalling (accepts and never answers).

With `--link slow` the launcher and curl reach nginx through slow_link.py, a
proxy that adds the round-trip time and caps the rate of all connections
together; only the rows that cross the network are run (cold install, curl).

The fixture is deterministic (seeded), shaped like a modded assembly: many
small configuration files, a few hundred jars and a few large archives. Each
row reports wall time, CPU time (user + system) and peak resident memory.
"""
import argparse
import hashlib
import json
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

PRESETS = {
    # ~750 MB: 3000 files of 1-64 KB, 300 jars of 0.1-2 MB, 5 archives of ~70 MB
    "full": {"small": (3000, 1 << 10, 64 << 10), "jars": (300, 100 << 10, 2 << 20), "large": (5, 60 << 20, 80 << 20)},
    # ~70 MB for quick runs
    "small": {"small": (300, 1 << 10, 64 << 10), "jars": (30, 100 << 10, 2 << 20), "large": (1, 20 << 20, 20 << 20)},
}


def generate(root, preset):
    """Writes the fixture below root/files and returns [(relative, size, sha256)]."""
    rng = random.Random(20261215)
    plan = []
    count, lo, hi = PRESETS[preset]["small"]
    for i in range(count):
        plan.append((f"config/mod{i % 97}/settings-{i}.toml", rng.randint(lo, hi)))
    count, lo, hi = PRESETS[preset]["jars"]
    for i in range(count):
        plan.append((f"mods/mod-{i}.jar", rng.randint(lo, hi)))
    count, lo, hi = PRESETS[preset]["large"]
    for i in range(count):
        plan.append((f"resourcepacks/pack-{i}.zip", rng.randint(lo, hi)))
    # The presets share root/files (same names, other sizes): a stamp counts
    # only while its preset is the one written there last.
    stamp = os.path.join(root, f"fixture-{preset}.json")
    occupant = os.path.join(root, "files", ".preset")
    if os.path.exists(stamp) and os.path.exists(occupant) and open(occupant).read() == preset:
        with open(stamp) as f:
            return json.load(f)
    for name in PRESETS:
        if os.path.exists(os.path.join(root, f"fixture-{name}.json")):
            os.unlink(os.path.join(root, f"fixture-{name}.json"))
    files = []
    block = rng.randbytes(1 << 20)
    for relative, size in plan:
        path = os.path.join(root, "files", relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        digest = hashlib.sha256()
        with open(path, "wb") as f:
            left = size
            salt = relative.encode()
            while left > 0:
                # Distinct content per file: the salt changes every block.
                chunk = (salt + block)[: min(left, len(block))]
                f.write(chunk)
                digest.update(chunk)
                left -= len(chunk)
        files.append([relative, size, digest.hexdigest()])
    with open(occupant, "w") as f:
        f.write(preset)
    with open(stamp, "w") as f:
        json.dump(files, f)
    return files


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_nginx(root, port, mirror_port):
    conf = os.path.join(root, "nginx.conf")
    user = "user root root;\n" if os.geteuid() == 0 else ""
    with open(conf, "w") as f:
        f.write(f"""{user}worker_processes 2;
daemon off;
pid {root}/nginx.pid;
error_log {root}/nginx-error.log;
events {{ worker_connections 1024; }}
http {{
    access_log off;
    sendfile on;
    tcp_nopush on;
    keepalive_requests 100000;
    types {{ application/json json; }}
    default_type application/octet-stream;
    client_body_temp_path {root}/tmp;
    proxy_temp_path {root}/tmp;
    fastcgi_temp_path {root}/tmp;
    uwsgi_temp_path {root}/tmp;
    scgi_temp_path {root}/tmp;
    server {{
        listen 127.0.0.1:{port};
        listen 127.0.0.1:{mirror_port};
        root {root}/files;
    }}
}}
""")
    os.makedirs(os.path.join(root, "tmp"), exist_ok=True)
    proc = subprocess.Popen(["nginx", "-c", conf, "-p", root], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.1):
                return proc
        except OSError:
            time.sleep(0.05)
    proc.kill()
    sys.exit("nginx did not start; see " + os.path.join(root, "nginx-error.log"))


def start_stalling_host():
    """A host that accepts every connection and never sends a byte; the
    connections are held open until close() of the returned pair."""
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1024)
    held = []

    def accept():
        while True:
            try:
                conn, _ = server.accept()
            except OSError:
                return
            held.append(conn)

    threading.Thread(target=accept, daemon=True).start()
    return server, held


def failover_rows(work, files, base, install, env, mirror_port):
    """Cold installs with FILE_MIRRORS naming the mirror, the manifest's
    addresses on a primary that is healthy, refusing, or stalling."""
    stall, held = start_stalling_host()
    primaries = [("all hosts healthy", base),
                 ("primary refusing", f"http://127.0.0.1:{free_port()}"),
                 ("primary stalling", f"http://127.0.0.1:{stall.getsockname()[1]}")]
    request = json.loads(install[-1])
    rows = []
    try:
        for label, primary in primaries:
            name = f"failover-{label.split()[-1]}.json"
            with open(os.path.join(work, "files", name), "w") as f:
                json.dump({"payload": {"files": [{"path": p, "url": f"{primary}/{p}", "sha256": h, "size": s}
                                                 for p, s, h in files]}}, f)
            drop(request["gameDirectory"])
            command = install[:-1] + [json.dumps(dict(request, profile=dict(request["profile"],
                                                                           manifestUrl=f"{base}/{name}")))]
            rows.append((f"vellora-cli install_assembly (cold, {label})",) + measure(
                command, env=dict(env, FILE_MIRRORS=f"http://127.0.0.1:{mirror_port}"), cwd=work))
    finally:
        stall.close()
        for conn in held:
            conn.close()
    return rows


def measure(command, env=None, cwd=None):
    """(wall s, cpu s, peak KB) of a command and its children. Dirty pages of
    the previous row are flushed first so that no row pays for another."""
    subprocess.run(["sync"])
    out = tempfile.NamedTemporaryFile(delete=False)
    out.close()
    full = ["/usr/bin/time", "-o", out.name, "-f", "%e %U %S %M"] + command
    result = subprocess.run(full, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    with open(out.name) as f:
        fields = f.read().split()[-4:]
    os.unlink(out.name)
    if result.returncode != 0:
        sys.stderr.write(result.stdout.decode(errors="replace")[-2000:])
        sys.stderr.write(result.stderr.decode(errors="replace")[-2000:])
        sys.exit(f"failed: {' '.join(command)}")
    wall, user, system, peak = fields
    return float(wall), float(user) + float(system), int(peak)


def start_slow_link(args, listen, to):
    here = os.path.dirname(os.path.abspath(__file__))
    proc = subprocess.Popen([sys.executable, os.path.join(here, "slow_link.py"), "--listen", str(listen), "--to", str(to),
                             "--rtt-ms", str(args.rtt_ms), "--rate-mbit", str(args.rate_mbit)])
    for _ in range(100):
        try:
            with socket.create_connection(("127.0.0.1", listen), timeout=0.1):
                return proc
        except OSError:
            time.sleep(0.05)
    proc.kill()
    sys.exit("slow_link.py did not start")


def curl_rows(work, base, files, parallel):
    """curl --parallel over the same files: the transfer alone."""
    rows = []
    out = os.path.join(work, "curl-out")
    cfg = os.path.join(work, "curl.cfg")
    with open(cfg, "w") as f:
        for p, _, _ in files:
            f.write(f'url = "{base}/{p}"\noutput = "{out}/{p}"\n')
    for n in parallel:
        drop(out)
        rows.append((f"curl --parallel ({n} at once)",) + measure(
            ["curl", "--parallel", "--parallel-max", str(n), "--create-dirs", "-sSf", "-K", cfg]))
    drop(out)
    return rows


def slow_link_rows(args, work, files, port, install, env):
    """The rows that cross the network, through slow_link.py: a cold install
    and curl with as many connections as the launcher's workers and with 16."""
    link = start_slow_link(args, int(args.base.rsplit(":", 1)[1]), port)
    try:
        games = json.loads(install[-1])["gameDirectory"]
        drop(games)
        rows = [("vellora-cli install_assembly (cold)",) + measure(install, env=env, cwd=work)]
        return rows + curl_rows(work, args.base, files, [8, 16])
    finally:
        link.send_signal(signal.SIGTERM)
        link.wait()


def drop(path):
    shutil.rmtree(path, ignore_errors=True)


CAP_MB_S = 20
CAPPED_ROW = f"vellora-cli install_assembly (cap {CAP_MB_S} MB/s)"


def capped_install(home, games, install, env, work):
    """Measures a cold install into `games` with the speed limit saved in the
    settings, then takes the limit out again."""
    settings = os.path.join(home, ".vellora_launcher", "settings.json")
    os.makedirs(os.path.dirname(settings), exist_ok=True)
    with open(settings, "w") as f:
        json.dump({"downloadSpeedLimit": CAP_MB_S}, f)
    drop(games)
    capped = install[:-1] + [json.dumps(dict(json.loads(install[-1]), gameDirectory=games))]
    try:
        return measure(capped, env=env, cwd=work)
    finally:
        os.unlink(settings)
        drop(games)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", required=True, help="path of vellora-cli (a Release build)")
    parser.add_argument("--preset", choices=sorted(PRESETS), default="small")
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "vellora-install-bench"))
    parser.add_argument("--link", choices=["loopback", "slow"], default="loopback",
                        help="slow: through slow_link.py (round-trip time and rate below)")
    parser.add_argument("--rtt-ms", type=float, default=40)
    parser.add_argument("--rate-mbit", type=float, default=200)
    args = parser.parse_args()

    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    files = generate(work, args.preset)
    total = sum(size for _, size, _ in files)
    port = free_port()
    mirror_port = free_port()
    base = f"http://127.0.0.1:{port}"
    if args.link == "slow":
        base = args.base = f"http://127.0.0.1:{free_port()}"
    with open(os.path.join(work, "files", "manifest.json"), "w") as f:
        json.dump({"payload": {"files": [{"path": p, "url": f"{base}/{p}", "sha256": h, "size": s}
                                         for p, s, h in files]}}, f)
    with open(os.path.join(work, "files", "optional-mods"), "w") as f:
        f.write("[]")
    with open(os.path.join(work, "files", "agent.jar"), "wb") as f:
        f.write(b"agent")

    nginx = start_nginx(work, port, mirror_port)
    rows = []
    try:
        home = os.path.join(work, "home")
        games = os.path.join(work, "games")
        drop(home)
        drop(games)
        os.makedirs(home)
        env = dict(os.environ, HOME=home, DISCORD_CLIENT_ID="", OPTIONAL_MODS_URL=f"{base}/optional-mods",
                   AUTHLIB_INJECTOR_URL=f"{base}/agent.jar")
        env.pop("AUTHLIB_INJECTOR_SHA256", None)
        install = [os.path.abspath(args.cli), "invoke", "install_assembly",
                   json.dumps({"profile": {"name": "Bench", "manifestUrl": f"{base}/manifest.json"},
                               "gameDirectory": games})]
        if args.link == "slow":
            rows = slow_link_rows(args, work, files, port, install, env)
            print(f"preset {args.preset}: {len(files)} files, {total / 1048576:.0f} MiB, through slow_link.py "
                  f"({args.rtt_ms:g} ms round trip, {args.rate_mbit:g} Mbit/s) to nginx on 127.0.0.1")
            print(f"{'row':40} {'wall s':>8} {'cpu s':>8} {'peak MiB':>9}")
            for name, wall, cpu, peak in rows:
                print(f"{name:40} {wall:8.2f} {cpu:8.2f} {peak / 1024:9.1f}")
            floor = min(row[1] for row in rows[1:])
            print(f"\ncold install / fastest curl : wall {rows[0][1] / floor:.2f}x "
                  f"(link floor {total * 8 / (args.rate_mbit * 1e6):.2f} s)")
            return
        rows.append(("vellora-cli install_assembly (cold)",) + measure(install, env=env, cwd=work))
        rows.append(("vellora-cli install_assembly (warm)",) + measure(install, env=env, cwd=work))
        halves = [os.path.join(work, f"hash-{i}.txt") for i in range(2)]
        for i, name in enumerate(halves):
            with open(name, "w") as f:
                for p, _, _ in files[i::2]:
                    f.write(os.path.join(games, "game_data", "assembly", "Bench", p) + "\n")
        script = " & ".join(f"xargs -a {h} openssl dgst -sha256 > /dev/null" for h in halves) + " & wait"
        rows.append(("openssl dgst -sha256, 2 processes",) + measure(["sh", "-c", script]))

        out = os.path.join(work, "curl-out")
        drop(out)
        cfg = os.path.join(work, "curl.cfg")
        with open(cfg, "w") as f:
            for p, _, _ in files:
                f.write(f'url = "{base}/{p}"\noutput = "{out}/{p}"\n')
        rows.append(("curl --parallel (16 at once)",) + measure(
            ["curl", "--parallel", "--parallel-max", "16", "--create-dirs", "-sSf", "-K", cfg]))

        out = os.path.join(work, "aria2-out")
        drop(out)
        lst = os.path.join(work, "aria2.txt")
        with open(lst, "w") as f:
            for p, _, h in files:
                f.write(f"{base}/{p}\n  out={p}\n  checksum=sha-256={h}\n")
        rows.append(("aria2c -j8 (with sha-256 check)",) + measure(
            ["aria2c", "-q", "-j8", "-x1", "--allow-overwrite=true", "--auto-file-renaming=false",
             "--file-allocation=none", "-d", out, "-i", lst]))

        # The warm row above reused files on the word of the verified-file
        # index that the cold row wrote; the repair reads every file, and so
        # does a warm install without the index (the behaviour before it).
        full = install[:-1] + [json.dumps(dict(json.loads(install[-1]), verify="full"))]
        rows.append(("vellora-cli install_assembly (verify full)",) + measure(full, env=env, cwd=work))
        index = os.path.join(games, "game_data", "verified", "assembly-Bench.index")
        os.unlink(index)
        rows.append(("vellora-cli install_assembly (warm, no index)",) + measure(install, env=env, cwd=work))
        rows += failover_rows(work, files, base, install, env, mirror_port)

        # A cold install under the player's download speed limit, into a
        # folder of its own: every download of the install shares the cap.
        rows.append((CAPPED_ROW,) + capped_install(home, os.path.join(work, "games-capped"), install, env, work))

    finally:
        nginx.send_signal(signal.SIGQUIT)
        nginx.wait()
        drop(os.path.join(work, "curl-out"))
        drop(os.path.join(work, "aria2-out"))

    print(f"preset {args.preset}: {len(files)} files, {total / 1048576:.0f} MiB, served by nginx on 127.0.0.1")
    print(f"{'row':58} {'wall s':>8} {'cpu s':>8} {'peak MiB':>9}")
    for name, wall, cpu, peak in rows:
        print(f"{name:58} {wall:8.2f} {cpu:8.2f} {peak / 1024:9.1f}")
    cold, warm, ossl, curl, aria = rows[:5]
    named = {name: (wall, cpu) for name, wall, cpu, _ in rows}
    print()
    print(f"cold install / curl --parallel : wall {cold[1] / curl[1]:.2f}x, cpu {cold[2] / max(curl[2], 0.01):.2f}x")
    print(f"cold install / aria2c -j8      : wall {cold[1] / aria[1]:.2f}x, cpu {cold[2] / max(aria[2], 0.01):.2f}x")
    print(f"warm install / openssl x2      : wall {warm[1] / ossl[1]:.2f}x, cpu {warm[2] / max(ossl[2], 0.01):.2f}x")
    for name, label in (("vellora-cli install_assembly (warm, no index)", "warm, no index"),
                        ("vellora-cli install_assembly (verify full)", "verify full")):
        if name in named:
            wall, cpu = named[name]
            print(f"{label + ' / openssl x2':31}: wall {wall / ossl[1]:.2f}x, cpu {cpu / max(ossl[2], 0.01):.2f}x")
    healthy = named["vellora-cli install_assembly (cold, all hosts healthy)"][0]
    refusing = named["vellora-cli install_assembly (cold, primary refusing)"][0]
    stalling = named["vellora-cli install_assembly (cold, primary stalling)"][0]
    print(f"primary refusing / healthy     : wall {refusing / healthy:.2f}x (target at most 1.1x)")
    print(f"primary stalling - healthy     : wall {stalling - healthy:+.2f} s (target at most +5 s)")
    if CAPPED_ROW in named:
        floor = total / (CAP_MB_S * 1048576)
        print(f"{f'cap {CAP_MB_S} MB/s / its floor':31}: wall {named[CAPPED_ROW][0] / floor:.2f}x "
              f"(floor {floor:.2f} s: {total / 1048576:.0f} MiB at {CAP_MB_S} MiB/s)")


if __name__ == "__main__":
    main()
