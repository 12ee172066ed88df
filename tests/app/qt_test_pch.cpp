// Holds the precompiled header the Qt test binaries share.
