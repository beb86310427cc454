// A submission that outlived its deadline may still be admitted: its own answer can come late,
// or the turn can be found by its operation id. Whichever finds the turn first wins; once the
// lookups are spent without either, the message counts as never admitted.
export function lateAdmission<Turn>(answer: Promise<Turn>, lookups: () => Promise<Turn | null>): Promise<Turn | null> {
  return new Promise((resolve) => {
    let settled = false;
    const settle = (turn: Turn | null) => {
      if (!settled) {
        settled = true;
        resolve(turn);
      }
    };
    // A late failure says nothing the lookups cannot: they decide then.
    answer.then(settle, () => {});
    lookups().then(settle, () => settle(null));
  });
}
