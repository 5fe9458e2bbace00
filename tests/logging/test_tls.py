"""TLS stream and client context against Python's ssl server: only a certificate from the
built-in authority for the dialled name or address passes, the name is announced for names
only, the library's configuration file is never read, and the stream's edge cases."""

import os
import ssl
import tempfile
import threading
import unittest

import logging_rig
from logging_rig import zor_rig

ADDRESS = logging_rig.ADDRESSES["tls"]
CERTS = os.path.join(zor_rig.build_dir(), "tls")
HELLO_BYTES = b"server says hello"


class TlsServer(logging_rig.RawServer):
    """Wraps each connection with the named certificate; records the handshake and the SNI,
    then runs the action on the TLS socket."""

    def __init__(self, address, cert, action):
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(os.path.join(CERTS, cert + ".pem"), os.path.join(CERTS, cert + ".key"))
        self.context.sni_callback = self.note_sni
        self.sni = []
        self.outcomes = []
        self.action = action
        super().__init__(address, self.handle)

    def note_sni(self, sslsock, name, context):
        self.sni.append(name)

    def handle(self, sock):
        try:
            tls = self.context.wrap_socket(sock, server_side=True, suppress_ragged_eofs=False)
        except (ssl.SSLError, OSError) as error:
            self.outcomes.append("failed: %s" % error)
            return
        self.outcomes.append("ok")
        self.action(tls)


def send_hello(tls):
    tls.sendall(HELLO_BYTES)
    try:
        tls.recv(100)
    except (ssl.SSLError, OSError):
        pass


class TlsTest(logging_rig.PrefixTestCase):
    def run_stream(self, host, port, *options, env=None):
        code, events = logging_rig.run_driver(self.prefix, ["stream", "tls", host, port] + list(options), env=env)
        self.assertEqual(code, 0, events)
        return events

    def test_certificate_and_host_table(self):
        # (dialled host, address the server listens on)
        hosts = [("localhost", "127.0.0.1"), (ADDRESS, ADDRESS)]
        for cert in ("server", "rogue", "othername", "otheraddr"):
            for host, address in hosts:
                with self.subTest(cert=cert, host=host), TlsServer(address, cert, send_hello) as server:
                    events = self.run_stream(host, server.port, "--run", "2500")
                    end = logging_rig.events_named(events, "end")[0]
                    self.assertTrue(logging_rig.events_named(events, "connect")[0]["ok"])
                    if cert == "server":
                        self.assertEqual(server.outcomes, ["ok"])
                        self.assertEqual(bytes.fromhex(end["data"]), HELLO_BYTES)
                    else:
                        self.assertEqual(end["read"], 0)
                        errors = [e["error"] for e in logging_rig.events_named(events, "tick") if not e["ok"]]
                        self.assertTrue(errors and errors[0].startswith("SSL_connect failed: 1"), errors)
                    # The name is announced for a name only, never for an address.
                    self.assertEqual(server.sni, ["localhost"] if host == "localhost" else [None])

    def test_configuration_file_is_not_read(self):
        with tempfile.TemporaryDirectory() as folder:
            broken = os.path.join(folder, "openssl.cnf")
            with open(broken, "w") as conf:
                conf.write("openssl_conf = init\n[init]\nssl_conf = ssl\n[ssl]\nsystem_default = sys\n"
                           "[sys]\nMinProtocol = TLSv1.3\nCipherString = NULL\nthis is not a setting\n")
            env = {"OPENSSL_CONF": zor_rig.windows_path(broken), "WINEPATH": zor_rig.windows_path(folder)}
            with TlsServer(ADDRESS, "server", send_hello) as server:
                events = self.run_stream(ADDRESS, server.port, "--run", "2500", env=env)
                end = logging_rig.events_named(events, "end")[0]
                self.assertEqual(bytes.fromhex(end["data"]), HELLO_BYTES)

    def test_close_notify_with_data_delivers_the_data_first(self):
        def data_then_close(tls):
            tls.sendall(b"last words")
            tls.unwrap()

        with TlsServer(ADDRESS, "server", data_then_close) as server:
            events = self.run_stream(ADDRESS, server.port, "--run", "4000")
            states = [e["state"] for e in logging_rig.events_named(events, "state")]
            self.assertEqual(states, [0, 1, 3])
            self.assertEqual(bytes.fromhex(logging_rig.events_named(events, "end")[0]["data"]), b"last words")

    def test_shutdown_closes_in_order(self):
        seen = []

        def wait_for_close(tls):
            while True:
                try:
                    data = tls.recv(100)
                except ssl.SSLEOFError:
                    seen.append("eof")
                    return
                if not data:
                    seen.append("close_notify")
                    return

        with TlsServer(ADDRESS, "server", wait_for_close) as server:
            events = self.run_stream(ADDRESS, server.port, "--shutdown-after", "200", "--run", "4000")
            states = [e["state"] for e in logging_rig.events_named(events, "state")]
            self.assertEqual(states, [0, 1, 2, 3])
            self.assertEqual(seen, ["close_notify"])
            self.assertTrue(all(e["ok"] for e in logging_rig.events_named(events, "tick")))

    def test_write_before_the_handshake_is_refused_and_nothing_is_read(self):
        with TlsServer(ADDRESS, "server", send_hello) as server:
            events = self.run_stream(ADDRESS, server.port, "--write-before-open", "00", "--run", "2000")
            self.assertFalse(logging_rig.events_named(events, "write_before_open")[0]["accepted"])
            self.assertEqual(logging_rig.events_named(events, "early_read"), [])

    def test_second_connect_is_refused(self):
        with TlsServer(ADDRESS, "server", send_hello) as server:
            events = self.run_stream(ADDRESS, server.port, "--second-connect", "--run", "1500")
            second = logging_rig.events_named(events, "second_connect")[0]
            self.assertFalse(second["ok"])
            self.assertIn("Already connected", second["error"])


if __name__ == "__main__":
    unittest.main()
