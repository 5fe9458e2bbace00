"""The client's proxy switch: with useProxy the requests go to the default proxy (set in this
process's own Wine prefix as WinHTTP's default proxy setting), without it they go straight to
the asset host, here a closed port. A process of its own, as it changes the prefix."""

import os
import struct
import subprocess
import unittest

from asset_driver import AssetToolTest, asset_server, tool_driver

SETTINGS_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections"


def set_default_proxy(proxy):
    # WinHTTP's stored default: header (size 0x18, 0, flags 2 = named proxy), proxy, bypass list.
    blob = struct.pack("<III", 0x18, 0, 2) + struct.pack("<I", len(proxy)) + proxy + struct.pack("<I", 0)
    subprocess.run([tool_driver.WINE_RUN, "reg", "add", SETTINGS_KEY, "/v", "WinHttpSettings", "/t", "REG_BINARY",
                    "/d", blob.hex(), "/f"], env=tool_driver.wine_env(), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)


class Proxy(AssetToolTest):
    def test_use_proxy_goes_through_the_default_proxy(self):
        with asset_server.AssetServer(os.path.join(self.cwd, "root")) as proxy:
            set_default_proxy(("127.0.0.1:%d" % proxy.port).encode())
            through = self.tool("init", "--port", 1, "--proxy")
            self.assertTrue(through["initialised"])
            self.assertEqual(through["serverId"], "fixture-1")
            hosts = {entry["headers"].get("Host") for entry in proxy.requests}
            self.assertEqual(hosts, {"127.0.0.1:1"})
            proxy.clear_log()
            direct = self.tool("init", "--port", 1)
            self.assertFalse(direct["initialised"])
            self.assertEqual(proxy.requests, [])


if __name__ == "__main__":
    unittest.main()
