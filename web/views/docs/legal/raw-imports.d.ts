// Texts the bundler builds into the page: "?raw" gives a file's text, so the page stays the same four
// files.
declare module '*?raw' {
  const text: string;
  export default text;
}
