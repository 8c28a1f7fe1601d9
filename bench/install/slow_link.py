#!/usr/bin/env python3
"""A slow network link as a TCP proxy on 127.0.0.1, for the install benchmark
on machines where `tc ... netem` is not available (no sch_netem in the
kernel, no network namespaces).

    bench/install/slow_link.py --listen PORT --to PORT [--rtt-ms 40] [--rate-mbit 200]

Every connection to the listening port is forwarded to the target port on
127.0.0.1 through one shared link: each direction carries at most the rate
(all connections together, as on one access line) and delays every byte by
half the round-trip time; a new connection pays one extra round trip before
its first request, as a TCP handshake over the link would. The proxy reads
from a sender only while the link's queue is short, so a fast sender is held
back by its own TCP window, as behind a real bottleneck.

What it does not model: TCP slow start and losses over the link (both hops
are loopback), so a fresh connection reaches full speed at once. Figures
taken through it are a lower bound of what a real link costs a client that
opens many connections.
"""
import argparse
import asyncio
import signal

CHUNK = 64 << 10
# Data a direction may hold queued for the link beyond what is on the wire,
# in seconds of the link's rate (a router's buffer).
QUEUE_SECONDS = 0.02


class Link:
    """One direction of the link, shared by every connection."""

    def __init__(self, rate_bytes, delay):
        self.rate = rate_bytes
        self.delay = delay
        self.free_at = 0.0

    def backlog(self, now):
        return max(0.0, self.free_at - now)

    def send(self, now, size):
        """The time at which a chunk of `size` bytes, queued now, has crossed."""
        self.free_at = max(now, self.free_at) + size / self.rate
        return self.free_at + self.delay


async def pump(reader, writer, link, first_delay=0.0):
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def deliver():
        while True:
            due, data = await queue.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if data is None:
                if writer.can_write_eof():
                    writer.write_eof()
                return
            writer.write(data)
            await writer.drain()

    delivery = asyncio.create_task(deliver())
    extra = first_delay
    try:
        while True:
            now = loop.time()
            if link.backlog(now) > QUEUE_SECONDS:
                await asyncio.sleep(link.backlog(now) - QUEUE_SECONDS)
                continue
            data = await reader.read(CHUNK)
            now = loop.time()
            if not data:
                queue.put_nowait((now + link.delay, None))
                break
            queue.put_nowait((link.send(now, len(data)) + extra, data))
            extra = 0.0
        await delivery
    except (ConnectionError, asyncio.CancelledError):
        delivery.cancel()
    finally:
        writer.close()


async def serve(args):
    rate = args.rate_mbit * 1e6 / 8
    half = args.rtt_ms / 2000
    down = Link(rate, half)
    up = Link(rate, half)

    async def handle(client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", args.to)
        except OSError:
            client_writer.close()
            return
        # The handshake's round trip: the first request leaves one RTT late.
        try:
            await asyncio.gather(pump(client_reader, server_writer, up, first_delay=2 * half),
                                 pump(server_reader, client_writer, down), return_exceptions=True)
        except asyncio.CancelledError:
            pass  # the proxy is stopping

    server = await asyncio.start_server(handle, "127.0.0.1", args.listen, backlog=256)
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    async with server:
        await stop.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--listen", type=int, required=True)
    parser.add_argument("--to", type=int, required=True)
    parser.add_argument("--rtt-ms", type=float, default=40)
    parser.add_argument("--rate-mbit", type=float, default=200)
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
