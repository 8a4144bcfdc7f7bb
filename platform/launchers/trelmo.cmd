#!/bin/sh
# Stand-in for the installation's per-part launcher (bin/trelmo.cmd): the
# reference manager looks for it before it reads a reference file and hands
# it each referenced part to convert. No part converter is installed here,
# so every conversion it is asked for fails.
echo "trelmo stand-in: no part converter is installed ($*)" >&2
exit 1
