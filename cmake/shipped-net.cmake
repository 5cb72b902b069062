# The net file shipped with the programs and built into them.
set(PAWNLORE_SHIPPED_NET_FILE src/eval/nets/pawnlore-2.nnue)
