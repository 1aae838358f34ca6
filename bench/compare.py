"""What the bench scripts share: the runner a build names (qemu for a 32-bit
build on another host) and a ratio against a limit, printed on one line."""
import os


def runner(build):
    path = os.path.join(build, "runner")
    return open(path).read().split() if os.path.exists(path) else []


def judge(text, ratio, limit, command_runner):
    """Prints the measured line with its ratio; 0 when within the limit, else 1."""
    where = f" (under {command_runner[0]})" if command_runner else ""
    print(f"{text}, ratio {ratio:.2f}{where}")
    return 0 if ratio <= limit else 1
