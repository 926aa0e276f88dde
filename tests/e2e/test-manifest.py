#!/usr/bin/env python3
# The manifest of a test check package: prints it for FOLDER and the named files in it, so that the
# tests' packages do not depend on what build-pilot staged.
# Usage: test-manifest.py FOLDER NAME...
import hashlib, json, os, sys
folder, *names = sys.argv[1:]
files = {n: hashlib.sha256(open(os.path.join(folder, n), "rb").read()).hexdigest() for n in names}
print(json.dumps({"version": "0.6.0-pilot", "pilot": True, "development": False,
                  "manual_updates_only": False, "check": True,
                  "api_origin": "https://api.kavori.com",
                  "requirements_agent": {"version": "0.5.4-pilot", "commit": "0" * 40},
                  "files": files}, indent=2))
