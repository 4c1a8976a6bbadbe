#!/usr/bin/env python3
"""Checks the Kubernetes Indexed Job of the recipe for what the recipe relies on: an indexed
job whose completion index is the shard, as many shards as completions, a journal per shard on
the shared volume, a restart that resumes, and failed files not retried for ever.

    k8s-manifest.py deploy/k8s/norvale-job.yaml
"""
import re
import sys

try:
    import yaml
except ImportError:
    print("SKIPPED: python3-yaml is not installed")
    sys.exit(77)


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        job = yaml.safe_load(f)
    problems = []

    def expect(condition, what):
        if not condition:
            problems.append(what)

    expect(job.get("apiVersion") == "batch/v1" and job.get("kind") == "Job", "a batch/v1 Job")
    body = job["spec"]
    expect(body.get("completionMode") == "Indexed", "completionMode: Indexed")
    completions = body.get("completions")
    expect(isinstance(completions, int) and completions > 0, "completions set")
    expect(body.get("parallelism", 1) <= completions, "parallelism at most completions")
    pod = body["template"]["spec"]
    expect(pod.get("restartPolicy") in ("OnFailure", "Never"), "restartPolicy OnFailure or Never")
    containers = pod["containers"]
    expect(len(containers) == 1, "one container")
    container = containers[0]
    env = {e["name"]: e.get("value") for e in container.get("env", [])}
    expect(env.get("NORVALE_SHARDS") == str(completions), "NORVALE_SHARDS equal to completions")
    script = " ".join(container.get("command", []) + container.get("args", []))
    expect('--shard "$JOB_COMPLETION_INDEX/$NORVALE_SHARDS"' in script, "the completion index as the shard")
    journal = re.search(r'--journal "([^"]+)"', script)
    expect(journal and "$JOB_COMPLETION_INDEX" in journal.group(1), "a journal per shard")
    list_file = re.search(r"--files-from (\S+)", script)
    mounts = [m["mountPath"] for m in container.get("volumeMounts", [])]
    for what, path in (("the list", list_file and list_file.group(1)), ("the journal", journal and journal.group(1))):
        expect(path and any(path.startswith(m.rstrip("/") + "/") for m in mounts), f"{what} on a mounted volume")
    out = re.search(r"-o (\S+)", script)
    expect(out and any(out.group(1).startswith(m.rstrip("/")) for m in mounts), "the outputs on a mounted volume")
    expect('[ "$status" -le 1 ]' in script, "exit status 1 (some files failed) completes the shard")
    volumes = {v["name"] for v in pod.get("volumes", [])}
    expect(all(m["name"] in volumes for m in container.get("volumeMounts", [])), "every mount has its volume")
    expect("NORVALE_COMMON_APPDATA" in env, "the program's data folder set")

    for problem in problems:
        print("FAILED: the manifest lacks", problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
