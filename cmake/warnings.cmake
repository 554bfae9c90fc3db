# SPDX-License-Identifier: MIT
# The warnings every source of ours compiles with, native or in the page.
set(KELP_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor)
