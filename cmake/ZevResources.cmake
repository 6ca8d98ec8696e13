# Resource archives: a text script compiled by the resource compiler at build
# time and embedded into a binary.  Filled in with the resource compiler.
