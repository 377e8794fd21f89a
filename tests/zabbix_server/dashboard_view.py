"""The template's dashboard as a user sees it, in headless Chromium.

Signs in to the real frontend (the server test's), opens the template
dashboard of a host and reads what the browser got: the text of the page,
and for each graph the size of its PNG beside that of the same graph over an
hour without data, so that a graph only counts as showing data when it draws
more than its empty frame. Takes a screenshot. Debian's chromium,
chromium-driver and python3-selenium; missing() says what is not installed.
"""
import os
import shutil
import tempfile
import time

CHROMIUM = "/usr/bin/chromium"
DRIVER = "/usr/bin/chromedriver"


def missing():
    """What the view needs that is not installed, as a list."""
    gone = [path for path in (CHROMIUM, DRIVER) if not os.path.exists(path)]
    try:
        import selenium  # noqa: F401
    except ImportError:
        gone.append("python3-selenium")
    return gone


# The size of each graph image the page shows, and of the same graph an hour
# before its first value; fetched by the page itself, with its session.
SIZES = """
const done = arguments[arguments.length - 1];
const images = [...document.querySelectorAll('img')].filter(i => /chart\\d*\\.php/.test(i.src));
if (!images.length) {
  done('no graph image among ' + JSON.stringify([...document.querySelectorAll('img')].map(i => i.src)));
  return;
}
Promise.all(images.map(async image => {
  const url = new URL(image.src);
  const size = async u => (await (await fetch(u, {credentials: 'same-origin'})).arrayBuffer()).byteLength;
  const now = await size(url);
  url.searchParams.set('from', 'now-3d');
  url.searchParams.set('to', 'now-3d+1h');
  return {src: image.src, size: now, empty: await size(url), shown: image.complete && image.naturalWidth > 0};
})).then(done, error => done(String(error)));
"""


def view(url, username, password, hostid, work, screenshot, timeout=90):
    """Opens the host's template dashboard; what the page showed, as a dict.

    text: the page's text; graphs: a list of {src, size, empty, shown}."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait

    profile = tempfile.mkdtemp(prefix="chromium.", dir=work)
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--no-first-run", f"--user-data-dir={profile}", "--window-size=1600,1000"):
        options.add_argument(argument)
    service = Service(DRIVER, log_path=os.path.join(work, "chromedriver.log"))
    browser = webdriver.Chrome(service=service, options=options)
    try:
        browser.set_page_load_timeout(timeout)
        browser.set_script_timeout(timeout)
        browser.get(f"{url}/index.php")
        browser.find_element(By.ID, "name").send_keys(username)
        browser.find_element(By.ID, "password").send_keys(password)
        browser.find_element(By.ID, "enter").click()
        WebDriverWait(browser, timeout).until(lambda b: "index.php" not in b.current_url)
        browser.get(f"{url}/zabbix.php?action=host.dashboard.view&hostid={hostid}&from=now-15m&to=now")
        # The time selector opens unfolded at a user's first visit: fold it.
        browser.execute_script(
            "const tab = document.querySelector('.ui-tabs-nav li[aria-expanded=\"true\"] a'); if (tab) tab.click();")

        def drawn(b):
            images = b.execute_script(
                "return [...document.querySelectorAll('img')].filter(i => /chart\\d*\\.php/.test(i.src))"
                ".map(i => i.complete && i.naturalWidth > 0)")
            text = b.find_element(By.TAG_NAME, "body").text
            return images and all(images) and "% free: " in text
        try:
            WebDriverWait(browser, timeout).until(drawn)
        except Exception:  # what it shows then is the answer
            pass
        time.sleep(1)
        browser.save_screenshot(screenshot)
        graphs = browser.execute_async_script(SIZES)
        return {"text": browser.find_element(By.TAG_NAME, "body").text, "graphs": graphs,
                "title": browser.title}
    finally:
        browser.quit()
        shutil.rmtree(profile, ignore_errors=True)
