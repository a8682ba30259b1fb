// Anchor of the shared precompiled header of the tests.
