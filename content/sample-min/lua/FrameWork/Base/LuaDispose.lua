-- Run when the host shuts down.
Strings = nil
