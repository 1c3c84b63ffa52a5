"""A line's database: a real PostgreSQL, started here, and a sender whose network is as bad as it gets."""

import os
import shutil
import tempfile
from collections.abc import Iterator
from pathlib import Path
from random import Random
from typing import Any

import numpy as np
import psycopg
import pytest
import qon_results
from qon_results.commands import main
from qon_results.generator import Generator, Recipe
from qon_results.line import sending, staging
from qon_results.line.administration import Trial
from qon_results.line.connection import LineError, checked
from qon_results.line.sending import Feed, Source
from qon_results.page.itemfigures import item_rows
from qon_results.page.rollups import making
from qon_results.page.rollups.file import Rollups
from qon_results.store.base import Filter

RUNS = int(os.environ.get("QON_LINE_RUNS", "240"))  # 100000 for the long run


@pytest.fixture(scope="module")
def server() -> Iterator[Trial]:
    folder = Path(tempfile.mkdtemp(prefix="qon-line-"))
    folder.chmod(0o755)  # the server runs as another user
    trial = Trial(folder / "server")
    try:
        trial.start()
    except LineError as error:
        pytest.skip(str(error))
    yield trial
    trial.stop()
    shutil.rmtree(folder)


@pytest.fixture
def line(server: Trial) -> str:
    """An empty database's address."""
    with psycopg.connect(server.address, autocommit=True) as connection:
        connection.execute("DROP SCHEMA qon CASCADE")
    assert main(["line", "make", "--line", server.address]) == 0
    return server.address


@pytest.fixture(scope="module")
def station(tmp_path_factory: pytest.TempPathFactory) -> Path:
    folder = tmp_path_factory.mktemp("station")
    recipe = Recipe(units=RUNS, items=12, failing=0.1, aborted=0.05)
    return Generator(recipe).write(folder)


def kept(where: Any) -> tuple[Any, ...]:
    """Everything that two places must agree on."""
    with qon_results.open(where) as store:
        found = store.verify()
        assert found.fault is None, found.fault
        everything = Filter(purpose="production")
        counts = store.yields(everything), store.pareto(everything), store.items(everything)
        return (found.runs, found.seals, found.measurements, found.chain, *counts)


def test_the_line_answers_as_the_station_does(line: str, station: Path) -> None:
    for _ in range(2):  # what is sent twice is stored once
        assert main(["send", "--results", str(station), "--line", line]) == 0
    assert kept(line) == kept(station)
    with qon_results.open(station) as here, qon_results.open(line) as there:
        runs = here.runs(limit=None)
        assert there.runs(limit=None) == runs
        assert there.sealed({}) == here.sealed({}) and there.newest_seals() == here.newest_seals()
        some = runs[7].serial_number or ""
        assert there.runs(Filter(serial_number=some[:-1] + "*")) == here.runs(
            Filter(serial_number=some[:-1] + "*")
        )
        assert there.runs(Filter(serial_number="%")) == [] == there.runs(Filter(serial_number="' OR 1=1 --"))
        for run in runs[:5]:
            assert there.record(run.id) == here.record(run.id) and there.attempts(run) == here.attempts(run)
        for item in ("", *(each.name for each in here.items())):
            if not item:
                with pytest.raises(KeyError):
                    there.item(item)
                continue
            mine, theirs = here.item(item), there.item(item)
            for name in ("run", "cell", "kind", "value", "verdict", "lower", "upper", "time_us"):
                assert np.array_equal(
                    getattr(mine, name), getattr(theirs, name), equal_nan=name in ("value", "lower", "upper")
                )


def test_the_pages_figures_of_a_line_are_those_of_its_station(line: str, station: Path, tmp_path: Path) -> None:
    assert main(["send", "--results", str(station), "--line", line]) == 0
    found = []
    for name, where in (("here.db", str(station)), ("there.db", line)):
        file = Rollups(tmp_path / name, write=True)
        file.begin(where)
        with qon_results.open(where) as store:
            assert making.update(store, file)
        found.append(item_rows(file, Filter()))
    assert repr(found[0]) == repr(found[1]) and len(found[0]) > 3  # NaN equals itself as text


class BadNetwork:
    """Loses what is sent, the acknowledgement of what was stored, the connection, and the server itself."""

    def __init__(self, server: Trial, chance: Random) -> None:
        self._server, self._chance = server, chance
        self.faults = dict.fromkeys(("before", "cut", "acknowledgement", "restart"), 0)
        self._store = staging.store

    def store(self, connection: Any, batch: Any, names: Any) -> None:
        kind = self._chance.choice([*self.faults, *["none"] * 6])
        if kind == "none" or (kind == "restart" and self.faults["restart"] >= 3):
            self._store(connection, batch, names)
            return
        self.faults[kind] += 1
        if kind == "before":
            raise psycopg.OperationalError("nothing arrived")
        if kind == "cut":
            with psycopg.connect(self._server.address, autocommit=True) as other:
                other.execute("SELECT pg_terminate_backend(%s)", (connection.info.backend_pid,))
        if kind == "restart":
            self._server.stop()
            self._server.start()
        self._store(connection, batch, names)
        if kind == "acknowledgement":
            connection.commit() if not connection.autocommit else connection.execute("COMMIT")
            raise psycopg.OperationalError("stored, but nobody heard of it")


def test_nothing_is_lost_or_doubled_whatever_the_network_does(
    server: Trial, line: str, station: Path, monkeypatch: pytest.MonkeyPatch
) -> None:
    bad = BadNetwork(server, Random(5))
    monkeypatch.setattr(sending.staging, "store", bad.store)
    monkeypatch.setattr(sending, "MOST_SEALS", 6)
    source = Source(station)
    feed = Feed(source, line)
    failures = 0
    while True:
        try:
            if not feed.send():
                break
        except LineError as error:
            failures += 1
            assert failures < 200, error
    feed.close()
    source.close()
    print(bad.faults, failures)
    assert failures >= 5 and all(bad.faults.values())
    assert kept(line) == kept(station)


def test_what_the_line_refuses_is_told_in_words(line: str, station: Path, tmp_path: Path) -> None:
    older = Generator(Recipe(units=5, items=3)).write(tmp_path)
    with psycopg.connect(line, autocommit=True) as owner:
        owner.execute("SET ROLE qon_station")
        for statement in ("DELETE FROM qon.run", "UPDATE qon.seal SET hash = ''", "DROP TABLE qon.event"):
            with pytest.raises(psycopg.errors.InsufficientPrivilege):
                owner.execute(statement)
        owner.execute("RESET ROLE")
        assert main(["send", "--results", str(station), "--line", line]) == 0
        with qon_results.open(older) as store:
            ((mine),) = store.stations()
        owner.execute("UPDATE qon.seal SET station = %s", (mine.id,))  # as if this file had been much longer
        with pytest.raises(LineError, match="older copy"):
            Feed(Source(older), line).send()
        owner.execute("UPDATE qon.about SET version = 99")
    for write in (lambda: Feed(Source(older), line).send(), lambda: qon_results.open(line)):
        with pytest.raises(LineError, match="version 99"):
            write()
    with pytest.raises(ValueError, match="password"):
        checked("postgresql://me:secret@host/db")
    with pytest.raises(LineError):
        qon_results.open(f"host={tmp_path} dbname=nowhere connect_timeout=1")
