#!/bin/sh
# Stand-in for the installation's bin/tolbrek.cmd, which pellory runs for an
# ICEM reference file: the tolbrek program of the same folder, given the
# caller's words unchanged.
exec "$(dirname "$0")/tolbrek" "$@"
