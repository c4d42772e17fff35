#!/usr/bin/env bash
# Installs what is missing, builds, generates the demo dataset small-set.db next to the
# viewer (the viewer opens datasets from its working directory) and starts the viewer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo

cd build/bin
[ -f small-set.db ] || ./quillfen-gen --side 60 --trees 40 --seed 1 small-set.db
exec ./quillfen
