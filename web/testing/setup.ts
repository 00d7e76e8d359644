// jsdom performs synchronous requests in a helper process that blocks the test process, which
// makes any loading of the client (it reads norvale-server.json synchronously) take seconds.
// Tests run without that file: a synchronous request fails at once, as it does where the file is
// missing. A test that needs the file stubs XMLHttpRequest itself (see api/address.test.ts).
class NoFileXMLHttpRequest {
  status = 0;
  responseText = '';
  open(): void {}
  setRequestHeader(): void {}
  send(): void {
    throw new DOMException('no network in unit tests', 'NetworkError');
  }
}

globalThis.XMLHttpRequest = NoFileXMLHttpRequest as unknown as typeof XMLHttpRequest;
