#!/bin/sh
# Opened in Terminal by Orvell Installer, which carries this script in its
# bundle. The steps that put Orvell on a device are not in this build yet,
# so it only says what it is: it reads and changes nothing.
echo "Orvell Installer"
echo
echo "This window was opened by Orvell Installer. This build of the installer"
echo "does not install anything yet: your device has not been changed."
