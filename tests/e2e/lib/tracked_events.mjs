// The "[analytics] track" lines a page logs from now on, as { event, properties }.
export function trackedEvents(page) {
  const events = [];
  page.on('console', async (message) => {
    const args = message.args();
    if (args.length < 2 || (await args[0].jsonValue().catch(() => null)) !== '[analytics] track') {
      return;
    }
    const logged = await args[1].jsonValue().catch(() => null);
    if (logged !== null) {
      events.push(logged);
    }
  });
  return events;
}
