"""The ok/FAIL lines of the Python tests, as tests/support/expect.sh gives
them to the shell tests: one line per check, then a closing count.

    from checks import check, expect, finish
    expect("storelist answers", "[t|{...}]", actual)
    check("the problem opens", name in problems, f"problems: {problems}")
    sys.exit(finish())
"""

failures = []
passed = 0


def check(label, condition, detail=""):
    """ok when condition holds; FAIL with the detail otherwise."""
    global passed
    if condition:
        passed += 1
        print(f"ok   {label}", flush=True)
    else:
        failures.append(label)
        print(f"FAIL {label}" + (f": {detail}" if detail else ""), flush=True)
    return bool(condition)


def expect(label, expected, actual):
    """ok when actual equals expected."""
    return check(label, expected == actual, f"expected {expected!r}, got {actual!r}")


def finish(note=""):
    """Prints the count of checks passed and failed, and the note after it;
    the exit status to end with."""
    print(f"{passed} passed, {len(failures)} failed{note}", flush=True)
    return 1 if failures else 0
