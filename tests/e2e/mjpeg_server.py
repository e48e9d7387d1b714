#!/usr/bin/env python3
"""An HTTP network camera for the tests: a moving test picture as MJPEG
(multipart/x-mixed-replace, one JPEG per part) at
http://127.0.0.1:PORT/video.mjpg, reachable from this machine only.

    python3 tests/e2e/mjpeg_server.py PORT [USER PASSWORD] [--size WxH]

With USER and PASSWORD it asks for them (HTTP basic authentication). Prints
"ready" on a line of its own once it listens, and runs until it is killed.
"""
import argparse
import os
import base64
import http.server
import signal
import sys

try:
    import gi
except ImportError:
    # A python3 of its own (pyenv, a venv) first in PATH: the system's has python3-gi.
    if os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3") and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])
    raise

gi.require_version("Gst", "1.0")
gi.require_version("GstApp", "1.0")
from gi.repository import Gst, GstApp  # noqa: E402,F401

BOUNDARY = "orvaneframe"


def make_handler(width, height, credentials):
    class Camera(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            if self.path != "/video.mjpg":
                self.send_error(404)
                return
            if credentials and self.headers.get("Authorization") != "Basic " + credentials:
                self.send_response(401)
                self.send_header("WWW-Authenticate", 'Basic realm="camera"')
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            # Each viewer gets its own encoder, like a camera's per-client stream.
            pipeline = Gst.parse_launch(
                "videotestsrc is-live=true pattern=ball ! "
                f"video/x-raw,width={width},height={height},framerate=10/1 ! "
                "videoconvert ! jpegenc quality=80 ! appsink name=out max-buffers=2 drop=true sync=false"
            )
            sink = pipeline.get_by_name("out")
            pipeline.set_state(Gst.State.PLAYING)
            try:
                self.send_response(200)
                self.send_header("Content-Type", f"multipart/x-mixed-replace; boundary={BOUNDARY}")
                self.send_header("Cache-Control", "no-cache")
                self.end_headers()
                while True:
                    sample = sink.try_pull_sample(2 * Gst.SECOND)
                    if sample is None:
                        break
                    buffer = sample.get_buffer()
                    data = buffer.extract_dup(0, buffer.get_size())
                    self.wfile.write(
                        f"--{BOUNDARY}\r\nContent-Type: image/jpeg\r\nContent-Length: {len(data)}\r\n\r\n".encode()
                    )
                    self.wfile.write(data)
                    self.wfile.write(b"\r\n")
                    self.wfile.flush()
            except (BrokenPipeError, ConnectionResetError):
                pass
            finally:
                pipeline.set_state(Gst.State.NULL)

    return Camera


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("port", type=int)
    parser.add_argument("user", nargs="?")
    parser.add_argument("password", nargs="?")
    parser.add_argument("--size", default="320x240")
    args = parser.parse_args()
    width, height = (int(v) for v in args.size.split("x"))
    Gst.init(None)
    credentials = None
    if args.user is not None:
        credentials = base64.b64encode(f"{args.user}:{args.password or ''}".encode()).decode()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), make_handler(width, height, credentials))
    server.daemon_threads = True
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print("ready", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
