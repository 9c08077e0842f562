#!/usr/bin/env python3
"""Writes the Inform 6 source of a version 8 benchmark story of N routines.

Usage: gen_routines.py N OUT.inf

Each routine is a few steps of arithmetic with no loop in it, six short
instructions a step, as many steps as keep the story small (ten for 1,125
routines or fewer, nine for 1,250, two for 5,000: the compiler gets the
routines' addresses wrong in some version 8 stories of over 300 KB). Main
calls every routine, fifty calls to a routine of its own, PASSES times
over and prints a checksum. A story of many routines needs
many decoded records at once: it measures the interpreter's record store
when the code the story runs is larger than the store is.
"""
import sys

PASSES = 40


def routine(i, steps):
    # Six short instructions a step (about three bytes each, so that the
    # story needs many records for its size); the constants differ from
    # routine to routine.
    lines = [f"[ R{i} a b;"]
    for step in range(steps):
        k = (i * 31 + step * 17) % 97 + 1
        lines.append(f"  @add a b -> a; @inc b; @and a 127 -> a; @sub b a -> b; @dec a; @or a {k} -> a;")
    lines.append("  return a + b;")
    lines.append("];")
    return "\n".join(lines)


def main():
    n, out = int(sys.argv[1]), sys.argv[2]
    parts = [
        f"! bench_routines: {n} routines, called {PASSES} times over (written by gen_routines.py).",
        'Serial "260102";',
        "Global ck;",
    ]
    steps = min(10, max(1, 11250 // n))
    parts += [routine(i, steps) for i in range(n)]
    # The calls, fifty to a routine of their own.
    chunks = (n + 49) // 50
    for c in range(chunks):
        calls = "\n".join(f"  ck = (ck * 7 + R{i}(pass)) & $7FFF;" for i in range(c * 50, min(n, c * 50 + 50)))
        parts.append(f"[ Calls{c} pass;\n{calls}\n];")
    each = "\n".join(f"    Calls{c}(pass);" for c in range(chunks))
    parts.append(f"""[ Main pass;
  for (pass = 0 : pass < {PASSES} : pass++) {{
{each}
  }}
  print "bench_routines {n}: checksum=", ck, "^";
];""")
    with open(out, "w") as f:
        f.write("\n".join(parts) + "\n")


main()
