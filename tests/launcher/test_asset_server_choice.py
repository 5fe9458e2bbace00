"""The choice of the asset server, run in-process by launcher_choice_driver.exe over loopback
hosts: fixtures that answer with an "assetserver" base, fixtures that answer another base (an
error page), and addresses where nothing listens, all on one port. The order in which the hosts
were asked comes from the fixtures' own request logs; the connection state is made up by the
driver (online as Wine answers, or offline with the request to go online agreed, refused or
working)."""

import json
import os
import random
import shutil
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zor_rig  # noqa: E402

sys.path.insert(0, os.path.join(zor_rig.source_dir(), "tools", "asset_server"))
import asset_server  # noqa: E402

BASE_SCRIPT = "assetserver/script/getassetbase.php"

# Host roles: "good" answers "<address>/assetserver/build-1", "page" answers a base that does not
# begin with "assetserver", "dead" has nothing listening.
# (name, configured, script host, fallbacks, state, expected code, chosen asset host, chosen
# script host, hosts asked for the asset base in order, requests to go online)
CASES = (
    ("configured script host works", "dead", "good", ["good2"], "online",
     0, "dead", "good", ["good"], 0),
    ("error page does not count, fallbacks in order", "page", "page", ["dead", "page2", "good", "good2"], "online",
     0, "good", "good", ["page", "page", "page2", "good"], 0),
    ("script host down, first working fallback", "good2", "dead", ["dead2", "good", "good2"], "online",
     0, "good", "good", ["good"], 0),
    ("nothing works while online", "page", "dead", ["page2", "dead2"], "online",
     1, "dead2", "dead2", ["page2"], 0),
    ("offline, system stays offline", "dead", "page", [], "offline-stays",
     14, "page", "page", ["page", "page"], 1),
    ("offline, going online refused", "dead", "dead", ["page"], "offline-refused",
     14, "page", "page", ["page"], 1),
    ("offline, online after the request: one more round", "dead", "page", [], "offline-goes-online",
     1, "page", "page", ["page", "page", "page", "page"], 1),
)


class Hosts:
    """Fixtures on free loopback addresses 127.0.0.N sharing one port, plus dead addresses."""

    ROLES = ("good", "good2", "page", "page2")

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="zor-choice-")
        self.asked = []
        self.lock = threading.Lock()
        self.servers = {}
        self.addresses = {}
        numbers = list(range(10, 251))
        random.shuffle(numbers)
        port = 0
        for role in self.ROLES:
            while True:
                address = "127.0.0.%d" % numbers.pop()
                server = asset_server.AssetServer(self.root, ipv6=False, address=address, host=address)
                if role.startswith("page"):
                    server.asset_base_answer = ("%s/errors/notfound.html" % address).encode()
                try:
                    server.start(port)
                except OSError:
                    continue
                break
            port = server.port
            self.note_requests(server, role)
            self.servers[role] = server
            self.addresses[role] = address
        self.port = port
        for role in ("dead", "dead2"):
            self.addresses[role] = "127.0.0.%d" % numbers.pop()
        self.roles = {address: role for role, address in self.addresses.items()}

    def note_requests(self, server, role):
        take_fault = server.take_fault

        def noting(target):
            if target.startswith(BASE_SCRIPT):
                with self.lock:
                    self.asked.append(role)
            return take_fault(target)
        server.take_fault = noting

    def close(self):
        for server in self.servers.values():
            server.stop()
        shutil.rmtree(self.root, ignore_errors=True)


class AssetServerChoice(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = zor_rig.WinePrefix()
        cls.hosts = Hosts()

    @classmethod
    def tearDownClass(cls):
        cls.hosts.close()
        cls.prefix.close()

    def choose(self, configured, script, fallbacks, state):
        address = self.hosts.addresses
        driver = zor_rig.built("tests", "launcher", "launcher_choice_driver.exe")
        result = self.prefix.run([driver, str(self.hosts.port), address[configured], address[script],
                                  ",".join(address[f] for f in fallbacks) or "-", state], timeout=300)
        return json.loads(result.stdout.decode().strip().splitlines()[-1])

    def test_order_and_outcome(self):
        for name, configured, script, fallbacks, state, code, chosen, chosen_script, asked, online in CASES:
            with self.subTest(name):
                del self.hosts.asked[:]
                outcome = self.choose(configured, script, fallbacks, state)
                roles = self.hosts.roles
                self.assertEqual(outcome["code"], code)
                self.assertEqual(roles[outcome["assetServer"]], chosen)
                self.assertEqual(roles[outcome["scriptHost"]], chosen_script)
                self.assertEqual(self.hosts.asked, asked)
                self.assertEqual(outcome["goOnlineRequests"], online)
                if code == 0:
                    self.assertEqual(outcome["assetBase"], "assetserver/build-1")
                    # The base answer names the host the files come from: the script host's.
                    self.assertEqual(outcome["assetHost"], self.hosts.addresses[chosen_script])


if __name__ == "__main__":
    unittest.main(verbosity=2)
