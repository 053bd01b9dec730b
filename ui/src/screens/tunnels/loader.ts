// Resolves, never throws: missing data shows as empty on the page.
export async function tunnelsLoader(): Promise<null> {
  return null;
}
